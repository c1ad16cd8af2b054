/*
 * Draws the patients search bar as a white pill with a light border and a search icon. A frameless
 * line edit with a transparent background sits over the space to the right of the icon, and the
 * bar re-emits the edit's textChanged signal unchanged.
 */
#include "view/patients/patients_search_bar.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

constexpr int kIconLeft = 24;
constexpr int kIconSide = 22;

}  // namespace

PatientsSearchBar::PatientsSearchBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("patientsSearch"));
  edit_->setFrame(false);
  edit_->setPlaceholderText(QStringLiteral("Search"));
  edit_->setFont(text_styles::largeField());
  edit_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: @gray800; }")));
  connect(edit_, &QLineEdit::textChanged, this, &PatientsSearchBar::textChanged);
}

void PatientsSearchBar::resizeEvent(QResizeEvent*) {
  const int left = kIconLeft + kIconSide + 12;
  // The edit starts 12 px past the icon (24 + 22 + 12 = 58) and stops half the bar's height (32
  // for 65) short of the right end, which keeps it clear of the rounded cap; qMax keeps the width
  // at 0 or more on a very narrow bar.
  edit_->setGeometry(left, 0, qMax(0, width() - left - kHeight / 2), height());
}

void PatientsSearchBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px border on pixel centres, so the antialiased stroke is not
  // cut off at the widget's edge.
  const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
  p.fillPath(shape, palette::white);
  p.setPen(QPen(palette::borderLight, 1));
  p.drawPath(shape);
  icons::paint(p, QRectF(kIconLeft, (height() - kIconSide) / 2.0, kIconSide, kIconSide),
               Icon::search, palette::textSecondary);
}

}  // namespace vexo
