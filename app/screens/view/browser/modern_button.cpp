/*
 * A KitButton with a drop shadow. On the folders look, hover changes the shadow through
 * applyShadow and a left press animates the drawn scale through pressFade_. The animation is
 * created only for folders, and setPressed returns early for other looks before touching it.
 */
#include "view/browser/modern_button.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/browser/browser_buttons.h"

namespace vexo {
namespace {

ButtonLook modernLook() {
  ButtonLook look = browser_buttons::base();
  look.plain = {.fill = palette::black, .ink = palette::white};
  look.radius = 12;
  look.font = text_styles::buttonLabel();
  look.iconSize = 20;
  look.gap = 8;
  look.padLeft = 18;
  look.padRight = 18;
  look.height = 44;
  return look;
}

}  // namespace

ModernButton::ModernButton(BrowserLook look, Icon icon, const QString& label,
                           std::function<void()> onTap, QWidget* parent)
    : KitButton(modernLook(), label, icon, std::move(onTap), parent),
      browserLook_(look),
      shadow_(new QGraphicsDropShadowEffect(this)) {
  setObjectName(QStringLiteral("ModernButton"));
  // The offset stays at 4 pixels down; applyShadow sets the blur and colour.
  shadow_->setOffset(0, 4);
  setGraphicsEffect(shadow_);
  if (browserLook_ == BrowserLook::folders) {
    pressFade_ = new QVariantAnimation(this);
    pressFade_->setDuration(200);
    pressFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pressFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setDrawnScale(value.toReal()); });
  }
  applyShadow();
}

void ModernButton::applyShadow() {
  // Only the folders page's button answers the pointer.
  const qreal t = browserLook_ == BrowserLook::folders ? hoverValue() : 0.0;
  // Both values move linearly between rest and full hover, so at t 0.5 the blur is 16 and the
  // alpha 0.325.
  shadow_->setBlurRadius(12 + (20 - 12) * t);
  shadow_->setColor(palette::withAlpha(palette::black, 0.25 + (0.40 - 0.25) * t));
}

void ModernButton::setPressed(bool pressed) {
  // A repeated call with the same state is ignored, so a release after leaving the button does not
  // restart the animation.
  if (browserLook_ != BrowserLook::folders || isPressed_ == pressed) return;
  isPressed_ = pressed;
  pressFade_->stop();
  // The animation starts from the current scale, so a release during the shrink turns back from
  // where it is.
  pressFade_->setStartValue(scale());
  pressFade_->setEndValue(pressed ? 0.98 : 1.0);
  pressFade_->start();
}

void ModernButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(true);
  KitButton::mousePressEvent(event);
}

void ModernButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(false);
  KitButton::mouseReleaseEvent(event);
}

void ModernButton::leaveEvent(QEvent* event) {
  // A press that leaves the button is cancelled.
  setPressed(false);
  KitButton::leaveEvent(event);
}

}  // namespace vexo
