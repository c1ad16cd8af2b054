/*
 * Draws a turning busy arc. An endless 0-to-360 animation repaints the widget on each step, and
 * paintEvent reads the current angle to place a 100-degree arc over a faint full ring.
 */
#include "controls/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vexo {

Spinner::Spinner(int size, const QColor& color, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), stroke_(strokeWidth) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_ = new QVariantAnimation(this);
  turn_->setStartValue(0.0);
  turn_->setEndValue(360.0);
  turn_->setDuration(900);
  // A loop count of -1 repeats forever, so only the show and hide handlers start and stop it.
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent*) { turn_->start(); }
void Spinner::hideEvent(QHideEvent*) { turn_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal inset = stroke_ / 2 + 0.5;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QColor track = color_;
  track.setAlphaF(color_.alphaF() * 0.25);
  painter.setPen(QPen(track, stroke_));
  painter.drawEllipse(box);
  painter.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
  // Qt arcs count sixteenths of a degree counter-clockwise, so negating turns the arc clockwise;
  // at 90 degrees, start is -1440.
  const int start = int(-turn_->currentValue().toDouble() * 16);
  painter.drawArc(box, start, 100 * 16);
}

}  // namespace vexo
