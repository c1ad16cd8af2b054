/*
 * Holds the app's fixed colours as named constants, each constant-initialized by constinit so it
 * has its value before any dynamic initialization reads it. Small helpers derive colours from them
 * (replacing alpha, blending) and turn a colour into CSS text. sheet() expands @-tokens in
 * style-sheet text into that CSS text, looking names up in the byName table or indices in a
 * caller's list. named() reads the same table, so a colour either function should reach must have
 * an entry there. folderColors() is a separate fixed list of hex strings.
 */
#include "controls/look/palette.h"

#include <QHash>
#include <QRegularExpression>

#include "utils/log.h"

namespace vexo::palette {

// Brand
constinit const QColor richBlack{0x02, 0x38, 0x3F};
constinit const QColor richBlack1{0x01, 0x36, 0x3C};
constinit const QColor richBlack2{0x01, 0x37, 0x3D};
constinit const QColor richBlackHover{0x03, 0x50, 0x59};
constinit const QColor richBlackDeep{0x01, 0x24, 0x29};
constinit const QColor richBlackDeepest{0x01, 0x1A, 0x1E};
constinit const QColor steelBlue{0x3D, 0x5A, 0x80};
constinit const QColor crystal{0xAA, 0xDA, 0xDA};
constinit const QColor tealWash{0xE6, 0xF4, 0xF4};
constinit const QColor tealWashBorder{0xCF, 0xE8, 0xE8};
constinit const QColor tealMist{0xF0, 0xF9, 0xF9};
constinit const QColor brightGray{0xEE, 0xF0, 0xF1};
constinit const QColor spanishGray{0x96, 0x96, 0x96};
constinit const QColor philippineGray{0x92, 0x92, 0x92};

// Neutrals
constinit const QColor white{0xFF, 0xFF, 0xFF};
constinit const QColor black{0x00, 0x00, 0x00};
constinit const QColor slate50{0xF8, 0xFA, 0xFC};
constinit const QColor slate100{0xF1, 0xF5, 0xF9};
constinit const QColor slate200{0xE2, 0xE8, 0xF0};
constinit const QColor slate300{0xCB, 0xD5, 0xE1};
constinit const QColor slate400{0x94, 0xA3, 0xB8};
constinit const QColor slate500{0x64, 0x74, 0x8B};
constinit const QColor slate600{0x47, 0x55, 0x69};
constinit const QColor slate700{0x33, 0x41, 0x55};
constinit const QColor slate800{0x1E, 0x29, 0x3B};
constinit const QColor slate900{0x0F, 0x17, 0x2A};
constinit const QColor shellGray{0xF1, 0xF4, 0xF8};
constinit const QColor gray50{0xF9, 0xFA, 0xFB};
constinit const QColor gray100{0xF3, 0xF4, 0xF6};
constinit const QColor gray200{0xE5, 0xE7, 0xEB};
constinit const QColor gray300{0xD1, 0xD5, 0xDB};
constinit const QColor gray350{0xB0, 0xB7, 0xC3};
constinit const QColor gray400{0x9C, 0xA3, 0xAF};
constinit const QColor gray500{0x6B, 0x72, 0x80};
constinit const QColor gray600{0x4B, 0x55, 0x63};
constinit const QColor gray700{0x37, 0x41, 0x51};
constinit const QColor gray800{0x1F, 0x29, 0x37};
constinit const QColor gray900{0x11, 0x18, 0x27};
constinit const QColor charcoal{0x1F, 0x29, 0x33};
constinit const QColor snackGray{0x32, 0x32, 0x32};
constinit const QColor hintGray{0x9E, 0x9E, 0x9E};
constinit const QColor lineGray{0xE0, 0xE0, 0xE0};

// Colours
constinit const QColor red50{0xFE, 0xF2, 0xF2};
constinit const QColor red100{0xFE, 0xE2, 0xE2};
constinit const QColor red200{0xFE, 0xCA, 0xCA};
constinit const QColor red300{0xFC, 0xA5, 0xA5};
constinit const QColor red400{0xF8, 0x71, 0x71};
constinit const QColor red500{0xEF, 0x44, 0x44};
constinit const QColor red600{0xDC, 0x26, 0x26};
constinit const QColor red700{0xB9, 0x1C, 0x1C};
constinit const QColor green100{0xDC, 0xFC, 0xE7};
constinit const QColor green500{0x22, 0xC5, 0x5E};
constinit const QColor green600{0x16, 0xA3, 0x4A};
constinit const QColor green800{0x16, 0x65, 0x34};
constinit const QColor emerald500{0x10, 0xB9, 0x81};
constinit const QColor amber400{0xFB, 0xBF, 0x24};
constinit const QColor amber500{0xF5, 0x9E, 0x0B};
constinit const QColor orange500{0xF9, 0x73, 0x16};
constinit const QColor orange600{0xEA, 0x58, 0x0C};
constinit const QColor orange900{0x7C, 0x2D, 0x12};
constinit const QColor sky300{0x7D, 0xD3, 0xFC};
constinit const QColor sky400{0x38, 0xBD, 0xF8};
constinit const QColor blue500{0x3B, 0x82, 0xF6};
constinit const QColor blue600{0x25, 0x63, 0xEB};
constinit const QColor indigo50{0xEE, 0xF2, 0xFF};
constinit const QColor indigo500{0x63, 0x66, 0xF1};
constinit const QColor indigo600{0x4F, 0x46, 0xE5};
constinit const QColor folderIndigo{0x65, 0x74, 0xED};
constinit const QColor violet500{0x8B, 0x5C, 0xF6};
constinit const QColor pink500{0xEC, 0x48, 0x99};
constinit const QColor cyan500{0x06, 0xB6, 0xD4};
constinit const QColor teal500{0x14, 0xB8, 0xA6};
constinit const QColor teal700{0x0F, 0x76, 0x6E};
constinit const QColor midnight{0x04, 0x12, 0x27};

// Translucent
constinit const QColor whiteFaint{255, 255, 255, 40};
// The fourth value is alpha out of 255: whiteGlass's 26 is about 10% opacity, which css() writes
// as rgba(255, 255, 255, 0.10).
constinit const QColor whiteGlass{255, 255, 255, 26};
constinit const QColor whiteDim{255, 255, 255, 150};
constinit const QColor whiteSoft{255, 255, 255, 170};
constinit const QColor whiteStrong{255, 255, 255, 190};

// File kinds in the file preview
constinit const QColor kindBlue{0x21, 0x96, 0xF3};
constinit const QColor kindRed{0xF4, 0x43, 0x36};
constinit const QColor kindGrey{0x9E, 0x9E, 0x9E};
constinit const QColor kindOrange{0xFF, 0x98, 0x00};
constinit const QColor kindPurple{0x9C, 0x27, 0xB0};

// Sets the alpha outright rather than scaling it: withAlpha(whiteGlass, 0.5) gives alpha 0.5, not
// 0.05. Opacity is clamped to 0..1, so 1.5 yields an opaque colour and -1 a fully transparent one.
QColor withAlpha(const QColor& color, qreal opacity) {
  QColor c = color;
  c.setAlphaF(float(qBound(0.0, opacity, 1.0)));
  return c;
}

// The same on the 0..255 scale, clamped; e.g. 300 becomes 255.
QColor withAlpha255(const QColor& color, int alpha) {
  QColor c = color;
  c.setAlpha(qBound(0, alpha, 255));
  return c;
}

// Linear interpolation of each channel, alpha included, in floating point; t is clamped, so 0
// gives `from`, 1 gives `to`, and blend(black, white, 0.25) gives a grey whose channels are all
// 0.25.
QColor blend(const QColor& from, const QColor& to, qreal t) {
  t = qBound(0.0, t, 1.0);
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                          from.greenF() + (to.greenF() - from.greenF()) * t,
                          from.blueF() + (to.blueF() - from.blueF()) * t,
                          from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Opaque colours become #rrggbb; any other alpha becomes rgba() with the alpha as a fraction to
// two decimals, e.g. whiteStrong (190 of 255, about 0.745) gives rgba(255, 255, 255, 0.75).
QString css(const QColor& color) {
  if (color.alpha() == 255) return color.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(color.alphaF(), 'f', 2));
}

namespace {

// The colours by name, for style sheets.
const QHash<QString, const QColor*>& byName() {
  // Keys are the constants' own identifiers and values point at the constants, so the table stores
  // no copies; it is built once on first call. A colour left out here is unknown to both sheet()
  // and named().
  static const QHash<QString, const QColor*> colors = {
      {QStringLiteral("richBlack"), &richBlack},
      {QStringLiteral("richBlack1"), &richBlack1},
      {QStringLiteral("richBlack2"), &richBlack2},
      {QStringLiteral("richBlackHover"), &richBlackHover},
      {QStringLiteral("richBlackDeep"), &richBlackDeep},
      {QStringLiteral("richBlackDeepest"), &richBlackDeepest},
      {QStringLiteral("steelBlue"), &steelBlue},
      {QStringLiteral("crystal"), &crystal},
      {QStringLiteral("tealWash"), &tealWash},
      {QStringLiteral("tealWashBorder"), &tealWashBorder},
      {QStringLiteral("tealMist"), &tealMist},
      {QStringLiteral("brightGray"), &brightGray},
      {QStringLiteral("spanishGray"), &spanishGray},
      {QStringLiteral("philippineGray"), &philippineGray},
      {QStringLiteral("white"), &white},
      {QStringLiteral("black"), &black},
      {QStringLiteral("slate50"), &slate50},
      {QStringLiteral("slate100"), &slate100},
      {QStringLiteral("slate200"), &slate200},
      {QStringLiteral("slate300"), &slate300},
      {QStringLiteral("slate400"), &slate400},
      {QStringLiteral("slate500"), &slate500},
      {QStringLiteral("slate600"), &slate600},
      {QStringLiteral("slate700"), &slate700},
      {QStringLiteral("slate800"), &slate800},
      {QStringLiteral("slate900"), &slate900},
      {QStringLiteral("shellGray"), &shellGray},
      {QStringLiteral("gray50"), &gray50},
      {QStringLiteral("gray100"), &gray100},
      {QStringLiteral("gray200"), &gray200},
      {QStringLiteral("gray300"), &gray300},
      {QStringLiteral("gray350"), &gray350},
      {QStringLiteral("gray400"), &gray400},
      {QStringLiteral("gray500"), &gray500},
      {QStringLiteral("gray600"), &gray600},
      {QStringLiteral("gray700"), &gray700},
      {QStringLiteral("gray800"), &gray800},
      {QStringLiteral("gray900"), &gray900},
      {QStringLiteral("charcoal"), &charcoal},
      {QStringLiteral("snackGray"), &snackGray},
      {QStringLiteral("hintGray"), &hintGray},
      {QStringLiteral("lineGray"), &lineGray},
      {QStringLiteral("red50"), &red50},
      {QStringLiteral("red100"), &red100},
      {QStringLiteral("red200"), &red200},
      {QStringLiteral("red300"), &red300},
      {QStringLiteral("red400"), &red400},
      {QStringLiteral("red500"), &red500},
      {QStringLiteral("red600"), &red600},
      {QStringLiteral("red700"), &red700},
      {QStringLiteral("green100"), &green100},
      {QStringLiteral("green500"), &green500},
      {QStringLiteral("green600"), &green600},
      {QStringLiteral("green800"), &green800},
      {QStringLiteral("emerald500"), &emerald500},
      {QStringLiteral("amber400"), &amber400},
      {QStringLiteral("amber500"), &amber500},
      {QStringLiteral("orange500"), &orange500},
      {QStringLiteral("orange600"), &orange600},
      {QStringLiteral("orange900"), &orange900},
      {QStringLiteral("sky300"), &sky300},
      {QStringLiteral("sky400"), &sky400},
      {QStringLiteral("blue500"), &blue500},
      {QStringLiteral("blue600"), &blue600},
      {QStringLiteral("indigo50"), &indigo50},
      {QStringLiteral("indigo500"), &indigo500},
      {QStringLiteral("indigo600"), &indigo600},
      {QStringLiteral("folderIndigo"), &folderIndigo},
      {QStringLiteral("violet500"), &violet500},
      {QStringLiteral("pink500"), &pink500},
      {QStringLiteral("cyan500"), &cyan500},
      {QStringLiteral("teal500"), &teal500},
      {QStringLiteral("teal700"), &teal700},
      {QStringLiteral("midnight"), &midnight},
      {QStringLiteral("whiteFaint"), &whiteFaint},
      {QStringLiteral("whiteGlass"), &whiteGlass},
      {QStringLiteral("whiteDim"), &whiteDim},
      {QStringLiteral("whiteSoft"), &whiteSoft},
      {QStringLiteral("whiteStrong"), &whiteStrong},
      {QStringLiteral("kindBlue"), &kindBlue},
      {QStringLiteral("kindRed"), &kindRed},
      {QStringLiteral("kindGrey"), &kindGrey},
      {QStringLiteral("kindOrange"), &kindOrange},
      {QStringLiteral("kindPurple"), &kindPurple},
  };
  return colors;
}

}  // namespace

QString sheet(const QString& text, const QList<QColor>& colors) {
  // A token is @ followed by either a name starting with a letter or a single digit 1 to 9, then
  // optionally /alpha; index tokens are one digit, so at most nine caller colours can be referred
  // to.
  static const QRegularExpression token(
      QStringLiteral("@([A-Za-z][A-Za-z0-9]*|[1-9])(?:/([0-9.]+))?"));
  QString result;
  qsizetype from = 0;
  // Builds the result piecewise: for each token the text since the previous token is copied, then
  // the token's replacement; `from` marks where the untouched text resumes.
  for (auto it = token.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    const QColor* color = nullptr;
    if (name[0].isDigit()) {
      // Tokens count from 1, so @2 takes colors[1]; an index past the list leaves color null, and
      // the token then falls to the warning branch.
      const qsizetype index = name.toInt() - 1;
      if (index < colors.size()) color = &colors[index];
    } else {
      color = byName().value(name);
    }
    result += text.mid(from, m.capturedStart() - from);
    // Only for an index token without /alpha: the colour's own alpha is kept as #AARRGGBB instead
    // of rgba() rounded to two decimals, e.g. alpha 128 is written as 80 rather than 0.50.
    if (color && name[0].isDigit() && !m.hasCaptured(2) && color->alpha() != 255) {
      // A worked-out translucent colour goes in exactly as it was worked out.
      result += color->name(QColor::HexArgb);
    } else if (!color) {
      // An unknown name or out-of-range index is logged and left in the text exactly as written,
      // its /alpha part included.
      qCWarning(lcUi, "palette: no colour named %s", qPrintable(name));
      result += m.captured();
    } else {
      // Named colours and index tokens with /alpha go through css(); the alpha part replaces the
      // colour's own, e.g. @white/0.82 becomes rgba(255, 255, 255, 0.82) and a plain @black
      // becomes #000000.
      result += css(m.hasCaptured(2) ? withAlpha(*color, m.captured(2).toDouble()) : *color);
    }
    from = m.capturedEnd();
  }
  // The text after the last token is appended; text with no tokens comes back unchanged.
  return result + text.mid(from);
}

// nullopt for any name not in byName(); otherwise a copy of the constant, which the caller may
// change freely.
std::optional<QColor> named(const QString& name) {
  const QColor* color = byName().value(name);
  if (!color) return std::nullopt;
  return *color;
}

// Twenty-four lowercase #rrggbb strings in a fixed order, built once on first call; they are not
// in byName(), so sheet() and named() cannot reach them.
const QStringList& folderColors() {
  static const QStringList colors = {
      QStringLiteral("#8f8f8f"), QStringLiteral("#ac725e"), QStringLiteral("#d06b64"),
      QStringLiteral("#f83a22"), QStringLiteral("#fa573c"), QStringLiteral("#ff7537"),
      QStringLiteral("#ffad46"), QStringLiteral("#42d692"), QStringLiteral("#16a765"),
      QStringLiteral("#7bd148"), QStringLiteral("#b3dc6c"), QStringLiteral("#fbe983"),
      QStringLiteral("#fad165"), QStringLiteral("#92e1c0"), QStringLiteral("#9fe1e7"),
      QStringLiteral("#9fc6e7"), QStringLiteral("#4986e7"), QStringLiteral("#9a9cff"),
      QStringLiteral("#b99aff"), QStringLiteral("#cabdbf"), QStringLiteral("#cca6ac"),
      QStringLiteral("#f691b2"), QStringLiteral("#cd74e6"), QStringLiteral("#a47ae2"),
  };
  return colors;
}

}  // namespace vexo::palette
