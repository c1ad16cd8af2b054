/*
 * Draws an animated on/off switch. knob_ runs from 0 (off) to 1 (on); it starts at the initial
 * state, and each toggle animates it over 150 ms from its current value to the new end, repainting
 * each step. paintEvent blends the track colour and places the knob from knob_ alone.
 */
#include "view/sync/sync_switch.h"

#include <QPainter>
#include <QVariantAnimation>

#include "controls/look/palette.h"

namespace vexo {

SyncSwitch::SyncSwitch(bool on, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("syncSwitch"));
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  // Set directly, so a switch built on does not slide in; setChecked ran before the toggled
  // connection existed.
  knob_ = on ? 1 : 0;
  knobAnimation_ = new QVariantAnimation(this);
  knobAnimation_->setDuration(150);
  connect(knobAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toReal();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    // Restarting from the current knob_ lets a quick second click reverse mid-slide: from 0.4 it
    // runs back to 0 without a jump.
    knobAnimation_->stop();
    knobAnimation_->setStartValue(knob_);
    knobAnimation_->setEndValue(checked ? 1.0 : 0.0);
    knobAnimation_->start();
  });
}

void SyncSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = palette::slate300;
  const QColor on = palette::richBlack;
  // Linear blend per channel: at knob_ 0.5 each channel sits halfway between slate300 and
  // richBlack.
  fill.setRgbF(fill.redF() + (on.redF() - fill.redF()) * knob_,
               fill.greenF() + (on.greenF() - fill.greenF()) * knob_,
               fill.blueF() + (on.blueF() - fill.blueF()) * knob_);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // For 46x26 the track is 44x24 at (1,1): d is 18 and x runs from 4 to 24, leaving 3 px around
  // the knob at either end.
  const qreal d = track.height() - 6;
  const qreal x = track.left() + 3 + (track.width() - 6 - d) * knob_;
  p.setBrush(palette::white);
  p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

}  // namespace vexo
