/*
 * Draws and animates an on/off switch. A user toggle slides knob_ from where it is to 0 or 1 over
 * 150 ms. setOn jumps knob_ straight there with signals blocked. Painting blends the track colour
 * and places the knob by knob_.
 */
#include "controls/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "controls/look/palette.h"

namespace vexo {

ToggleSwitch::ToggleSwitch(const QColor& onColor, QWidget* parent)
    : QAbstractButton(parent), onColor_(onColor) {
  setCheckable(true);
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  knobAnimation_ = new QVariantAnimation(this);
  knobAnimation_->setDuration(150);
  connect(knobAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    knob_ = value.toReal();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    knobAnimation_->stop();
    // Starting from knob_ rather than from an end lets a toggle made mid-slide turn back smoothly.
    knobAnimation_->setStartValue(knob_);
    knobAnimation_->setEndValue(on ? 1.0 : 0.0);
    knobAnimation_->start();
  });
}

void ToggleSwitch::setOn(bool on) {
  if (on == isChecked()) return;
  const bool blocked = blockSignals(true);
  setChecked(on);
  blockSignals(blocked);
  knobAnimation_->stop();
  knob_ = on ? 1.0 : 0.0;
  update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath trackShape;
  trackShape.addRoundedRect(track, track.height() / 2, track.height() / 2);
  p.fillPath(trackShape, palette::blend(palette::slate300, onColor_, knob_));
  const qreal d = track.height() - 6;
  // The knob is inset 3 px. In the 44x24 track of the 46x26 widget, d is 18 and x runs from 4 to
  // 24.
  const qreal x = track.left() + 3 + (track.width() - 6 - d) * knob_;
  p.setPen(Qt::NoPen);
  p.setBrush(palette::white);
  p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

}  // namespace vexo
