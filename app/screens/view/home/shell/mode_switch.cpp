/*
 * Draws a two-state switch from knob_, which runs from 0 (off) to 1 (on). A user toggle animates
 * knob_, and paintEvent reads it for both the knob's place and the track colour. setOn changes the
 * state silently and jumps knob_ straight to its end.
 */
#include "view/home/shell/mode_switch.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStringLiteral>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

#include "controller/drive_provider.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/offline_widgets.h"
#include "view/home/home/home_style.h"

namespace vexo {

ModeSwitch::ModeSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFixedSize(46, 26);
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("modeSwitch"));
  knobAnimation_ = new QVariantAnimation(this);
  knobAnimation_->setDuration(150);
  connect(knobAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    knob_ = value.toReal();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    knobAnimation_->stop();
    // Starting from the current knob_ lets a toggle made mid-slide reverse from where the knob is.
    knobAnimation_->setStartValue(knob_);
    knobAnimation_->setEndValue(on ? 1.0 : 0.0);
    knobAnimation_->start();
  });
}

void ModeSwitch::setOn(bool on) {
  if (on == isChecked()) return;
  // Blocking signals keeps toggled from firing, so neither the animation nor any listener sees
  // this change. The previous blocking state is restored afterwards.
  const bool blocked = blockSignals(true);
  setChecked(on);
  blockSignals(blocked);
  knobAnimation_->stop();
  knob_ = on ? 1.0 : 0.0;
  update();
}

void ModeSwitch::nextCheckState() { setChecked(!isChecked()); }

void ModeSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath trackShape;
  trackShape.addRoundedRect(track, track.height() / 2, track.height() / 2);
  QColor off = palette::slate300;
  QColor on = palette::offline;
  const qreal t = knob_;
  // Blends the off and on colours channel by channel by t; at t = 0.5 the track is halfway between
  // them.
  const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t,
                                       off.greenF() + (on.greenF() - off.greenF()) * t,
                                       off.blueF() + (on.blueF() - off.blueF()) * t);
  p.fillPath(trackShape, fill);
  const qreal d = track.height() - 6;
  // On the 46x26 widget the track is 44x24 and the knob 18 across. x runs from 4 at t = 0 to 24 at
  // t = 1, leaving 3 pixels to the track's edge at either end.
  const qreal x = track.left() + 3 + (track.width() - 6 - d) * t;
  p.setPen(Qt::NoPen);
  p.setBrush(palette::white);
  p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

}  // namespace vexo
