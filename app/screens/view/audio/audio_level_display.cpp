/*
 * Draws the recorder's level as circles that ease towards each new level. setLevel clamps the
 * level and restarts one animation from the level drawn now. Each animation step stores shown_ and
 * repaints. Diameters and ring opacities are both computed from shown_, not from target_, so size
 * and density move together.
 */
#include "view/audio/audio_level_display.h"

#include <QPainter>
#include <QVariantAnimation>

#include "controls/look/palette.h"

namespace vexo {

AudioLevelDisplay::AudioLevelDisplay(QWidget* parent)
    : QWidget(parent), ease_(new QVariantAnimation(this)) {
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  ease_->setDuration(kTransitionMs);
  ease_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(ease_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = value.toDouble();
    update();
  });
}

void AudioLevelDisplay::setLevel(double level) {
  level = qBound(0.0, level, 1.0);
  // qFuzzyCompare cannot compare against 0, so both sides are shifted by 1. A repeated level
  // leaves a running ease alone.
  if (qFuzzyCompare(level + 1.0, target_ + 1.0)) return;
  target_ = level;
  ease_->stop();
  // Starting from shown_ rather than the old target keeps the circles from jumping when a new
  // level arrives mid-ease.
  ease_->setStartValue(shown_);
  ease_->setEndValue(level);
  ease_->start();
}

void AudioLevelDisplay::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  update();
}

AudioLevelDisplay::Diameters AudioLevelDisplay::diametersAt(double level) {
  // Level 0 gives 120, 100 and 80; level 0.5 gives 145, 115 and 85; level 1 gives 170, 130 and 90,
  // where the outer circle fills kSide.
  return {120 + 50 * level, 100 + 30 * level, 80 + 10 * level};
}

AudioLevelDisplay::Diameters AudioLevelDisplay::diameters() const { return diametersAt(shown_); }

Icon AudioLevelDisplay::glyphOf(Mode mode) {
  switch (mode) {
    case Mode::paused:
      return Icon::pause;
    case Mode::recording:
      return Icon::micFilled;
    case Mode::idle:
      break;
  }
  return Icon::mic;
}

QColor AudioLevelDisplay::discColorOf(Mode mode) {
  switch (mode) {
    case Mode::paused:
      return palette::recorderPaused;
    case Mode::recording:
      return palette::recorderLive;
    case Mode::idle:
      break;
  }
  return palette::recorderIdle;
}

QColor AudioLevelDisplay::ringColorOf(Mode mode) {
  return mode == Mode::recording ? palette::recorderLive : palette::recorderIdle;
}

void AudioLevelDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF centre = QRectF(rect()).center();
  const Diameters d = diameters();
  const QColor ring = ringColorOf(mode_);
  auto circle = [&](double diameter) {
    return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
  };
  // The rings: faint when quiet, denser as the input gets louder.
  p.setBrush(palette::withAlpha(ring, 0.10 + 0.25 * shown_));
  p.drawEllipse(circle(d.outer));
  p.setBrush(palette::withAlpha(ring, 0.20 + 0.35 * shown_));
  p.drawEllipse(circle(d.middle));
  p.setBrush(discColorOf(mode_));
  p.drawEllipse(circle(d.inner));
  const double glyph = 36;
  icons::paint(p, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph),
               glyphOf(mode_), palette::white);
}

}  // namespace vexo
