#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include "view/look/palette.h"

class QPainter;
class QRectF;

// The look of the main view and the home pages: the shell's colours and the
// one text face (Satoshi, the application's font).
namespace vexo::home_style {

// Text in Satoshi at `pixelSize` logical pixels and a weight from 100 to 900.
QFont font(qreal pixelSize, int weight = 400);

// The shell.
inline const QColor& kShellBackground = palette::shellGray;
inline const QColor& kSidebarTop = palette::richBlack;  // global_colors::richBlack
inline const QColor& kSidebarBottom = palette::richBlackDeep;
inline const QColor& kSidebarLitIcon = palette::sky300;  // light blue
inline const QColor& kLogoutLitIcon = palette::red400;   // red
inline const QColor& kPanel = palette::white;
inline const QColor& kBorder = palette::gray200;
inline const QColor& kTitleText = palette::richBlack;
inline const QColor& kBodyText = palette::gray800;
inline const QColor& kMutedText = palette::gray500;
inline const QColor& kFaintFill = palette::slate50;
inline const QColor& kOnline = palette::green600;
inline const QColor& kOffline = palette::orange600;
inline const QColor& kDanger = palette::red500;
inline const QColor& kAccent = palette::richBlack;

// `color` with the alpha `opacity` (0 to 1).
QColor withAlpha(const QColor& color, qreal opacity);

// A soft drop shadow under a rounded rectangle.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal strength = 1.0);

// A white card with corner radius `radius`, a thin border and a soft shadow,
// drawn once per size and kept: grids draw many of the same size.
void paintCardBackground(QPainter& painter, const QRect& rect, qreal radius,
                         qreal shadowStrength = 1.0);

}  // namespace vexo::home_style
