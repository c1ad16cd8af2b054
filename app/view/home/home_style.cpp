/*
 * Helpers for the home look: a Satoshi font with clamped size and weight, a colour with a given
 * alpha, and a layered soft shadow.
 */
#include "view/home/home_style.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo::home_style {

QFont font(qreal pixelSize, int weight) {
  QFont f(QStringLiteral("Satoshi"));
  // The size is rounded and kept at least 1 pixel; the weight is clamped to 100 to 900.
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(QFont::Weight(qBound(100, weight, 900)));
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

QColor withAlpha(const QColor& color, qreal opacity) {
  QColor c = color;
  c.setAlphaF(qBound(0.0, opacity, 1.0));
  return c;
}

void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal strength) {
  painter.save();
  painter.setPen(Qt::NoPen);
  // A few widening layers of faint black read as a blurred shadow.
  for (int i = 1; i <= 4; ++i) {
    // Four layers grow by 1.5, 3, 4.5 and 6 pixels and shift down 2.
    const qreal grow = i * 1.5;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(-grow, -grow + 2, grow, grow + 2), radius + grow,
                        radius + grow);
    // Layer alphas are 8, 6, 4 and 2 times strength, so the widest layer is the faintest.
    painter.setBrush(QColor(15, 23, 42, int((10 - 2 * i) * strength)));
    painter.drawPath(path);
  }
  painter.restore();
}

}  // namespace vexo::home_style
