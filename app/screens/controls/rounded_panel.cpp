/*
 * Paints the shared rounded box with any painter; RoundedPanel repaints that box over its whole
 * rect, using the colours fixed at construction.
 */
#include "controls/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {

void paintRoundedBox(QPainter& p, const QRect& rect, qreal radius, const QColor& fill,
                     const QColor& border, qreal borderWidth) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset puts a 1-pixel stroke on pixel centres: a 100x40 rect becomes 0.5–99.5 by
  // 0.5–39.5.
  shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(shape, fill);
  p.setPen(QPen(border, borderWidth));
  p.drawPath(shape);
}

RoundedPanel::RoundedPanel(qreal radius, const QColor& fill, const QColor& border, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), border_(border) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBox(p, rect(), radius_, fill_, border_);
}

}  // namespace vexo
