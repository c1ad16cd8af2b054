/*
 * Builds and draws a small square icon button. The constructor fixes its size and ties the tap
 * action to clicked(); entering and leaving only ask for a repaint. Each paint picks the plain or
 * hot colours from the look, then draws the rounded box and the icon over it.
 */
#include "controls/icon_button.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {

IconButton::IconButton(Icon icon, const Look& look, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), look_(look) {
  setFixedSize(look_.size, look_.size);
  setCursor(Qt::PointingHandCursor);
  // The tap action is moved into the lambda and tested at click time, so an empty one is connected
  // but does nothing.
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

void IconButton::enterEvent(QEnterEvent* event) {
  update();
  QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  update();
  QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool hot = underMouse() || isDown();
  const QColor fill = hot ? look_.hotFill : look_.fill;
  const QColor border = hot ? look_.hotBorder : look_.border;
  const bool outlined = look_.border.alpha() > 0 || look_.hotBorder.alpha() > 0;
  QPainterPath shape;
  // An outlined box shrinks half a pixel on each side, so the 1-pixel pen falls on whole pixels.
  const QRectF box = outlined ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
  shape.addRoundedRect(box, look_.radius, look_.radius);
  if (fill.alpha() > 0) p.fillPath(shape, fill);
  if (outlined) {
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
  }
  icons::paint(p, look_.iconRect, icon_, look_.ink);
}

}  // namespace vexo
