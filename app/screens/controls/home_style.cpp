#include "controls/home_style.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"

namespace vexo::home_style {

QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

void paintSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, qreal strength) {
  painter.save();
  painter.setPen(Qt::NoPen);
  // A few widening layers of faint black read as a blurred shadow.
  for (int i = 1; i <= 4; ++i) {
    // Layer i grows 1.5·i on every side and sits 2 pixels lower. At strength 1 the four layers
    // have alpha 8, 6, 4 and 2 out of 255.
    const qreal grow = i * 1.5;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(-grow, -grow + 2, grow, grow + 2), radius + grow,
                        radius + grow);
    painter.setBrush(palette::withAlpha255(palette::slate900, int((10 - 2 * i) * strength)));
    painter.drawPath(path);
  }
  painter.restore();
}

void paintCardBackground(QPainter& painter, const QRect& rect, qreal radius, qreal shadowStrength) {
  constexpr int margin = 8;  // room for the shadow
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The key leaves out the position, because the image is drawn wherever the rect stands.
  const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(radius)
                          .arg(shadowStrength)
                          .arg(ratio);
  static QHash<QString, QImage> cache;
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    const QSize logical(rect.width() + 2 * margin, rect.height() + 2 * margin);
    // The image is sized in physical pixels (logical size × ratio) so it stays sharp on
    // high-density screens.
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(margin, margin, rect.width(), rect.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintSoftShadow(p, card, radius, shadowStrength);
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    p.fillPath(shape, palette::white);
    p.setPen(QPen(palette::borderLight, 1));
    p.drawPath(shape);
    p.end();
    // Once the cache holds more than 64 entries, the whole cache is emptied rather than trimmed.
    if (cache.size() > 64) cache.clear();  // window sizes come and go
    it = cache.insert(key, image);
  }
  // The image is drawn margin pixels up and left, so the shadow extends outside the rect.
  painter.drawImage(QPointF(rect.left() - margin, rect.top() - margin), *it);
}

}  // namespace vexo::home_style
