#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Every colour the screens draw with, defined once (palette.cpp). The tones
// come first, named by hue and strength; the roles below them name what a
// tone is used for. Screens use a role where one fits and a tone otherwise;
// a colour literal anywhere else in app/ is refused by the test suite.
namespace vexo::palette {

// ---- Brand -------------------------------------------------------------------
extern const QColor richBlack;         // the application's dark teal
extern const QColor richBlack1;        // a shade darker, for gradients
extern const QColor richBlack2;        // the buttons' fill
extern const QColor richBlackHover;    // a filled primary button under the pointer
extern const QColor richBlackDeep;     // the bottom of the sidebar
extern const QColor richBlackDeepest;  // the far end of the branding gradient
extern const QColor steelBlue;         // field borders and spinners
extern const QColor crystal;           // light teal on the brand colour
extern const QColor tealWash;          // light teal tiles
extern const QColor tealWashBorder;
extern const QColor tealMist;  // the lightest teal panel
extern const QColor brightGray;
extern const QColor spanishGray;
extern const QColor philippineGray;

// ---- Neutrals ----------------------------------------------------------------
extern const QColor white;
extern const QColor black;
extern const QColor slate50;
extern const QColor slate100;
extern const QColor slate200;
extern const QColor slate300;
extern const QColor slate400;
extern const QColor slate500;
extern const QColor slate600;
extern const QColor slate700;
extern const QColor slate800;
extern const QColor slate900;
extern const QColor shellGray;  // the main view's backdrop
extern const QColor gray50;
extern const QColor gray100;
extern const QColor gray200;
extern const QColor gray300;
extern const QColor gray350;  // disabled text and empty marks
extern const QColor gray400;
extern const QColor gray500;
extern const QColor gray600;
extern const QColor gray700;
extern const QColor gray800;
extern const QColor gray900;
extern const QColor charcoal;   // the toasts' background
extern const QColor snackGray;  // the snack bars' background
extern const QColor hintGray;   // a text field's hint
extern const QColor lineGray;   // a text field's border

// ---- Colours -----------------------------------------------------------------
extern const QColor red50;
extern const QColor red100;
extern const QColor red200;
extern const QColor red300;
extern const QColor red400;
extern const QColor red500;
extern const QColor red600;
extern const QColor red700;
extern const QColor green100;
extern const QColor green500;
extern const QColor green600;
extern const QColor green800;
extern const QColor emerald500;
extern const QColor amber400;
extern const QColor amber500;
extern const QColor orange500;
extern const QColor orange600;
extern const QColor orange900;
extern const QColor sky300;
extern const QColor sky400;
extern const QColor blue500;
extern const QColor blue600;
extern const QColor indigo50;
extern const QColor indigo500;
extern const QColor indigo600;
extern const QColor folderIndigo;  // folders on the offline pages
extern const QColor violet500;
extern const QColor pink500;
extern const QColor cyan500;
extern const QColor teal500;
extern const QColor teal700;
extern const QColor midnight;  // the darkest record-card accent

// ---- Translucent -------------------------------------------------------------
extern const QColor whiteFaint;  // hairlines on dark backgrounds
extern const QColor whiteGlass;  // tiles and hover fills on dark backgrounds
extern const QColor whiteDim;    // secondary text and icons on dark backgrounds
extern const QColor whiteSoft;
extern const QColor whiteStrong;

// ---- File kinds in the file preview --------------------------------------------
extern const QColor kindBlue;    // images
extern const QColor kindRed;     // PDF documents
extern const QColor kindGrey;    // documents, text, spreadsheets and any other file
extern const QColor kindOrange;  // audio
extern const QColor kindPurple;  // video

// ---- Roles -------------------------------------------------------------------
inline const QColor& primary = richBlack;
inline const QColor& surface = white;
inline const QColor& onPrimary = white;
inline const QColor& pageBackground = slate50;
inline const QColor& shellBackground = shellGray;
inline const QColor& textTitle = slate900;
inline const QColor& textBody = slate700;
inline const QColor& textMuted = slate500;
inline const QColor& textFaint = slate400;
inline const QColor& textStrong = gray800;
inline const QColor& textSecondary = gray500;
inline const QColor& border = slate200;
inline const QColor& borderLight = gray200;
inline const QColor& danger = red500;
inline const QColor& dangerStrong = red600;
inline const QColor& success = green500;
inline const QColor& online = green600;
inline const QColor& offline = orange600;
inline const QColor& info = blue500;
inline const QColor& accent = indigo500;
inline const QColor& warning = amber500;

// ---- The voice recorder ------------------------------------------------------
inline const QColor& recorderBackground = slate900;  // the screen behind everything
inline const QColor& recorderCard = slate800;        // the status card
inline const QColor& recorderPaused = orange500;     // the level disc while paused
inline const QColor& recorderLive = red500;          // disc, rings and label while recording
inline const QColor& recorderIdle = blue500;         // disc and rings otherwise
inline const QColor& recorderDone = green500;        // the label once stopped

// `color` with the alpha `opacity` (0 to 1).
QColor withAlpha(const QColor& color, qreal opacity);
// `color` with the alpha `alpha` (0 to 255).
QColor withAlpha255(const QColor& color, int alpha);

// The colour `t` of the way from `from` (0) to `to` (1), alpha included; `t`
// is held to 0 to 1. The one blend of hovers, fades and selections.
QColor blend(const QColor& from, const QColor& to, qreal t);

// `color` as a style sheet value: "#rrggbb" when opaque, else
// "rgba(r, g, b, a)" with the alpha as a fraction of two decimals.
QString css(const QColor& color);

// `text` (a style sheet) with every "@name" replaced by the colour of that
// name, and every "@name/0.35" by that colour at that opacity. A colour the
// screen works out itself (a parameter, a blend) is written "@1" to "@9" and
// given in `colors`, first to ninth ("#aarrggbb" when translucent), and takes
// an opacity the same way. This
// is the one way a style sheet names a colour; the look tests refuse a name
// the palette does not know.
QString sheet(const QString& text, const QList<QColor>& colors = {});
// The colour of a name this palette defines.
std::optional<QColor> named(const QString& name);

// The 24 folder colours, "#" and six lower-case hexadecimal digits, in the
// order the folder dialog offers them. Stored with a folder's details.
const QStringList& folderColors();

}  // namespace vexo::palette
