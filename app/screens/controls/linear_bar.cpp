/*
 * Paints a pill-shaped track in track_ and, over it, a pill-shaped fill from the left edge that is
 * value_ times the widget's width. The setters clamp or compare their input and repaint only when
 * the value actually changes.
 */
#include "controls/linear_bar.h"

#include <QPainter>
#include <QSizePolicy>
#include <QWidget>

#include "controls/look/icons.h"

namespace vexo {

LinearBar::LinearBar(int height, const QColor& color, const QColor& track, QWidget* parent)
    : QWidget(parent), color_(color), track_(track) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearBar::setValue(double value) {
  value = qBound(0.0, value, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void LinearBar::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void LinearBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A radius of half the height makes both ends of the track and of the fill fully round.
  const qreal r = height() / 2.0;
  p.setBrush(track_);
  p.drawRoundedRect(QRectF(rect()), r, r);
  if (value_ > 0) {
    p.setBrush(color_);
    // The fill is never narrower than the height, so even a tiny value shows a whole round cap. At
    // height 8, width 200 and value 0.01 it is 8 wide rather than 2.
    p.drawRoundedRect(QRectF(0, 0, qMax<qreal>(height(), width() * value_), height()), r, r);
  }
}

}  // namespace vexo
