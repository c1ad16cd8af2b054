/*
 * Enter and leave events flip a hovered flag, and the flag animates the hover value toward 1 or 0.
 * Each animation step lets the subclass react through hoverMoved and then repaints. A click calls
 * the stored action when one was given.
 */
#include "view/browser/browser_button.h"

#include <QColor>
#include <QVariantAnimation>

namespace vexo {

BrowserButton::BrowserButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), onTap_(std::move(onTap)), hoverFade_(new QVariantAnimation(this)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  hoverFade_->setDuration(200);
  hoverFade_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hover_ = value.toReal();
    hoverMoved();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

void BrowserButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void BrowserButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

// Repeated events return early. The fade restarts from the current value, so reversing mid-way
// carries on smoothly: leaving at 0.6 fades from 0.6 to 0 over 200 ms instead of jumping.
void BrowserButton::setHovered(bool hovered) {
  if (isHovered_ == hovered) return;
  isHovered_ = hovered;
  hoverFade_->stop();
  hoverFade_->setStartValue(hover_);
  hoverFade_->setEndValue(hovered ? 1.0 : 0.0);
  hoverFade_->start();
}

}  // namespace vexo
