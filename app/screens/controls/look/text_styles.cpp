/*
 * Builds every named font of the screens from three faces. face() gives Satoshi and Montserrat a
 * whole pixel size of at least 1, a weight held to 100 to 900 and antialiasing, while appFace()
 * takes the running application's default family and applies size and weight without those bounds.
 * TextStyle::font() chooses among the three by its Face field. The named fonts are fixed size and
 * weight pairs, some with absolute letter spacing added by spaced(), and the monospaced helpers
 * look up the system's fixed-width family on each call.
 */
#include "controls/look/text_styles.h"

#include <QApplication>
#include <QFontDatabase>

#include "controls/look/palette.h"

namespace vexo::text_styles {
namespace {

// Example: pixelSize 13.6 rounds to 14 and 0.3 rounds to 0, which is lifted to 1; weight 950
// becomes 900 and 50 becomes 100 before the cast to QFont::Weight.
QFont face(const QString& family, qreal pixelSize, int weight) {
  QFont font(family);
  font.setPixelSize(qMax(1, qRound(pixelSize)));
  font.setWeight(QFont::Weight(qBound(100, weight, 900)));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// Takes the font by value, so the caller's copy is untouched; the spacing is absolute, in pixels
// added to every character, not a percentage.
QFont spaced(QFont font, qreal spacing) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

// Asked of the font database on every call, so it follows the system's current fixed font.
QString monospaceFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

}  // namespace

QFont satoshi(qreal pixelSize, int weight) {
  return face(QStringLiteral("Satoshi"), pixelSize, weight);
}

QFont montserrat(qreal pixelSize, int weight) {
  return face(QStringLiteral("Montserrat"), pixelSize, weight);
}

// Unlike face(), neither size nor weight is bounded and no antialiasing strategy is set, so a
// fractional size below 0.5 rounds to 0.
QFont appFace(qreal pixelSize, int weight) {
  QFont font(QApplication::font().family());
  font.setPixelSize(qRound(pixelSize));
  font.setWeight(QFont::Weight(weight));
  return font;
}

QFont TextStyle::font() const {
  // Face::satoshi breaks out of the switch, so it and any value outside the enum reach the Satoshi
  // return below.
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

// The colour travels with the style as data only; font() reads face, size and weight and ignores
// it.
TextStyle sectionTitle() { return {TextStyle::Face::satoshi, 18, 600, palette::textTitle}; }
TextStyle body() { return {TextStyle::Face::satoshi, 14, 400, palette::textBody}; }
TextStyle caption() { return {TextStyle::Face::satoshi, 13, 400, palette::textMuted}; }
TextStyle button() { return {TextStyle::Face::satoshi, 15, 600, palette::white}; }
TextStyle snackBar() { return {TextStyle::Face::app, 14, 500, palette::white}; }

QFont recorderTime() { return satoshi(40, 700); }
QFont avatarInitials() { return satoshi(30, 700); }
QFont settingsTitle() { return satoshi(28, 700); }
QFont heroTitle() { return satoshi(26, 700); }
QFont headline() { return satoshi(22, 700); }
QFont sheetDialogTitle() { return satoshi(21, 700); }
QFont dialogTitle() { return satoshi(20, 700); }
QFont questionTitle() { return satoshi(19, 700); }
QFont cardTitle() { return satoshi(18, 700); }
QFont panelTitle() { return satoshi(17, 700); }
QFont heading() { return satoshi(16, 700); }
QFont subheading() { return satoshi(16, 600); }
QFont largeField() { return satoshi(16, 500); }
QFont strongLabel() { return satoshi(15, 700); }
QFont largeLabel() { return satoshi(15, 600); }
QFont searchText() { return satoshi(15, 500); }
QFont searchTextLight() { return satoshi(15, 400); }
QFont emphasis() { return satoshi(14, 700); }
QFont buttonLabel() { return satoshi(14, 600); }
QFont fieldText() { return satoshi(14, 500); }
QFont smallEmphasis() { return satoshi(13, 700); }
QFont smallButtonLabel() { return satoshi(13, 600); }
QFont smallLabel() { return satoshi(13, 500); }
QFont badgeLabel() { return satoshi(12, 700); }
// Spaced fonts add their value in pixels after each letter: columnHeading puts 0.8 px between
// letters of a 12 px bold face.
QFont columnHeading() { return spaced(satoshi(12, 700), 0.8); }
QFont overline() { return spaced(satoshi(12, 700), 1.5); }
QFont detailStrong() { return satoshi(12, 600); }
QFont detailMedium() { return satoshi(12, 500); }
QFont detail() { return satoshi(12, 400); }
QFont tag() { return satoshi(11, 700); }
QFont kicker() { return spaced(satoshi(11, 700), 1.2); }
QFont sectionCaption() { return spaced(satoshi(11, 700), 0.8); }
QFont microStrong() { return satoshi(11, 600); }
QFont micro() { return satoshi(11, 500); }
QFont tinyStrong() { return satoshi(10, 600); }
QFont tiny() { return satoshi(10, 500); }
QFont fileBadge() { return satoshi(9, 700); }

// These go through face() like the Satoshi set, so the same rounding and weight bounds apply.
QFont fieldValue() { return montserrat(15, 500); }
QFont categoryName() { return montserrat(16, 400); }
QFont categoryLine() { return montserrat(15, 400); }
QFont filledButton() { return montserrat(16, 600); }
QFont filledButtonSmall() { return montserrat(15, 600); }
QFont pillButton() { return montserrat(16, 500); }

// Only the family is set: size, weight and antialiasing stay at QFont's defaults, none of face()'s
// settings.
QFont applicationFont() { return QFont(QStringLiteral("Satoshi")); }

// The copy keeps size, weight, spacing, slant and underline; only the family is replaced.
QFont monospaced(const QFont& font) {
  QFont mono = font;
  mono.setFamily(monospaceFamily());
  return mono;
}

// Only family and pixel size are set; the weight is QFont's default.
QFont addressField() {
  QFont mono(monospaceFamily());
  mono.setPixelSize(14);
  return mono;
}

QFont pathText() {
  QFont mono(monospaceFamily());
  mono.setPixelSize(13);
  return mono;
}

// Rebuilt through appFace, so only pixel size, weight and letter spacing carry over; slant,
// underline and the source family are dropped. The font is expected to carry a pixel size, as
// those from face() do. Spacing is copied only when nonzero and keeps its type, absolute or
// percentage.
QFont plain(const QFont& font) {
  QFont out = appFace(font.pixelSize(), font.weight());
  if (font.letterSpacing() != 0)
    out.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
  return out;
}

// Returns a copy; passing false clears a slant the font already has.
QFont italic(const QFont& font, bool on) {
  QFont out = font;
  out.setItalic(on);
  return out;
}

QFont underlined(const QFont& font) {
  QFont out = font;
  out.setUnderline(true);
  return out;
}

namespace account {

// compact picks the first, smaller size: brandName(true) is Montserrat 22 bold, brandName(false)
// 28 bold.
QFont brandName(bool compact) { return montserrat(compact ? 22 : 28, 700); }
QFont brandBadge(bool compact) { return montserrat(compact ? 11 : 12, 600); }
QFont brandHeadline(bool compact) { return montserrat(compact ? 30 : 40, 700); }
QFont brandDescription(bool compact) { return montserrat(compact ? 14 : 16, 400); }
QFont featureTitle(bool compact) { return montserrat(compact ? 14 : 16, 600); }
QFont featureText(bool compact) { return montserrat(compact ? 12 : 14, 400); }
QFont title(bool compact) { return montserrat(compact ? 26 : 32, 700); }
QFont subtitle(bool compact) { return montserrat(compact ? 14 : 15, 400); }
QFont fieldLabel(bool compact) { return montserrat(compact ? 13 : 14, 600); }
QFont fieldInput(bool compact) { return montserrat(compact ? 14 : 15, 500); }
QFont button(bool compact) { return montserrat(compact ? 15 : 16, 600); }
QFont formTitle() { return montserrat(30, 700); }
QFont sentTitle() { return montserrat(28, 700); }
QFont loginBrand() { return montserrat(24, 700); }
QFont headerBrand() { return montserrat(22, 700); }
QFont dialogTitle() { return montserrat(22, 700); }
QFont strong() { return montserrat(14, 600); }
QFont tickLabel() { return montserrat(14, 500); }
QFont prompt() { return montserrat(14, 400); }
QFont link() { return montserrat(14, 600); }
QFont smallLink() { return montserrat(13, 600); }
QFont error() { return montserrat(13, 500); }
QFont note() { return montserrat(13, 400); }
QFont fieldError() { return montserrat(12, 500); }
QFont hint() { return montserrat(12, 400); }

}  // namespace account
}  // namespace vexo::text_styles
