/*
 * Paints a full track ellipse, then an arc in the fill colour for the value; setters repaint only
 * when a value actually changes.
 */
#include "controls/progress_ring.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

#include "controls/look/icons.h"

namespace vexo {

ProgressRing::ProgressRing(int size, qreal stroke, const QColor& color, const QColor& track,
                           QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), color_(color), track_(track) {
  // The size stays fixed so layouts cannot stretch the ring out of round.
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressRing::setValue(double value) {
  // Clamped before the compare: 1.3 after 1.0 is the same value and causes no repaint.
  value = qBound(0.0, value, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void ProgressRing::setColors(const QColor& color, const QColor& track) {
  if (color == color_ && track == track_) return;
  color_ = color;
  track_ = track;
  update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half the stroke so the pen's outer edge stays inside the widget.
  const QRectF r = QRectF(rect()).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
  p.setPen(QPen(track_, stroke_));
  p.drawEllipse(r);
  p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree: the arc starts at 12 o'clock and a negative span runs
  // clockwise; 0.25 gives -1440, a quarter turn.
  p.drawArc(r, 90 * 16, -int(value_ * 360 * 16));
}

}  // namespace vexo
