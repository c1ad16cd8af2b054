#include "controls/look/text_styles.h"

#include <QApplication>

#include "controls/look/palette.h"

namespace vexo::text_styles {
namespace {

QFont face(const QString& family, qreal pixelSize, int weight) {
  QFont font(family);
  font.setPixelSize(qMax(1, qRound(pixelSize)));
  font.setWeight(QFont::Weight(qBound(100, weight, 900)));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace

QFont satoshi(qreal pixelSize, int weight) {
  return face(QStringLiteral("Satoshi"), pixelSize, weight);
}

QFont montserrat(qreal pixelSize, int weight) {
  return face(QStringLiteral("Montserrat"), pixelSize, weight);
}

QFont appFace(qreal pixelSize, int weight) {
  QFont font(QApplication::font().family());
  font.setPixelSize(qRound(pixelSize));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont TextStyle::font() const {
  switch (face) {
    case Face::montserrat:
      return montserrat(size, weight);
    case Face::app:
      return appFace(size, weight);
    case Face::satoshi:
      break;
  }
  return satoshi(size, weight);
}

TextStyle pageTitle() { return {TextStyle::Face::satoshi, 24, 700, palette::textTitle}; }
TextStyle sectionTitle() { return {TextStyle::Face::satoshi, 18, 600, palette::textTitle}; }
TextStyle body() { return {TextStyle::Face::satoshi, 14, 400, palette::textBody}; }
TextStyle caption() { return {TextStyle::Face::satoshi, 13, 400, palette::textMuted}; }
TextStyle button() { return {TextStyle::Face::satoshi, 15, 600, palette::white}; }
TextStyle snackBar() { return {TextStyle::Face::app, 14, 500, palette::white}; }

}  // namespace vexo::text_styles
