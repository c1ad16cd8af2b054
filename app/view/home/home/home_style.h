#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;

// The look of the main view and the home pages: the shell's colours and the
// one text face (Satoshi, the application's font).
namespace vexo::home_style {

// Text in Satoshi at `pixelSize` logical pixels and a weight from 100 to 900.
QFont font(qreal pixelSize, int weight = 400);

// The shell.
inline const QColor kShellBackground{0xF1, 0xF4, 0xF8};
inline const QColor kSidebarTop{0x02, 0x38, 0x3F};  // global_colors::richBlack
inline const QColor kSidebarBottom{0x01, 0x24, 0x29};
inline const QColor kSidebarLitIcon{0x7D, 0xD3, 0xFC};  // light blue
inline const QColor kLogoutLitIcon{0xF8, 0x71, 0x71};   // red
inline const QColor kPanel{0xFF, 0xFF, 0xFF};
inline const QColor kBorder{0xE5, 0xE7, 0xEB};
inline const QColor kTitleText{0x02, 0x38, 0x3F};
inline const QColor kBodyText{0x1F, 0x29, 0x37};
inline const QColor kMutedText{0x6B, 0x72, 0x80};
inline const QColor kFaintFill{0xF8, 0xFA, 0xFC};
inline const QColor kOnline{0x16, 0xA3, 0x4A};
inline const QColor kOffline{0xEA, 0x58, 0x0C};
inline const QColor kDanger{0xEF, 0x44, 0x44};
inline const QColor kAccent{0x02, 0x38, 0x3F};

// Ease-in-out as a cubic Bézier from (0, 0) to (1, 1) with control points
// (0.42, 0) and (0.58, 1): the shell's animations.
QEasingCurve easeInOut();

// `color` with the alpha `opacity` (0 to 1).
QColor withAlpha(const QColor& color, qreal opacity);

// A soft drop shadow under a rounded rectangle.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal strength = 1.0);

// A white card with corner radius `radius`, a thin border and a soft shadow,
// drawn once per size and kept: grids draw many of the same size.
void paintCardBackground(QPainter& painter, const QRect& rect, qreal radius,
                         qreal shadowStrength = 1.0);

}  // namespace vexo::home_style
