#pragma once

#include <QEasingCurve>
#include <QRect>

class QPainter;
class QRectF;

// Painters of the main view and the home pages: card backgrounds and their
// soft shadows.
namespace vexo::home_style {

// Ease-in-out as a cubic Bézier from (0, 0) to (1, 1) with control points
// (0.42, 0) and (0.58, 1): the shell's animations.
QEasingCurve easeInOut();

// A soft drop shadow under a rounded rectangle.
void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal strength = 1.0);

// A white card with corner radius `radius`, a thin border and a soft shadow,
// drawn once per size and kept: grids draw many of the same size.
void paintCardBackground(QPainter& painter, const QRect& rect, qreal radius,
                         qreal shadowStrength = 1.0);

}  // namespace vexo::home_style
