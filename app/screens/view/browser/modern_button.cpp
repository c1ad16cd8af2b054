#include "view/browser/modern_button.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

constexpr int kHeight = 44;
constexpr int kIcon = 20;
constexpr int kPadding = 18;
constexpr int kGap = 8;

QFont labelFont() { return text_styles::buttonLabel(); }

}  // namespace

ModernButton::ModernButton(BrowserLook look, Icon icon, const QString& label,
                           std::function<void()> onTap, QWidget* parent)
    : BrowserButton(std::move(onTap), parent),
      look_(look),
      icon_(icon),
      label_(label),
      shadow_(new QGraphicsDropShadowEffect(this)) {
  setObjectName(QStringLiteral("ModernButton"));
  setText(label);
  setAccessibleName(label);
  shadow_->setOffset(0, 4);
  setGraphicsEffect(shadow_);
  if (look_ == BrowserLook::folders) {
    pressFade_ = new QVariantAnimation(this);
    pressFade_->setDuration(200);
    pressFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pressFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      scale_ = value.toReal();
      update();
    });
  }
  applyShadow();
}

QSize ModernButton::sizeHint() const {
  const int text = QFontMetrics(labelFont()).horizontalAdvance(label_);
  return {kPadding * 2 + kIcon + kGap + text, kHeight};
}

void ModernButton::applyShadow() {
  // Only the folders page's button answers the pointer.
  const qreal t = look_ == BrowserLook::folders ? hoverValue() : 0.0;
  shadow_->setBlurRadius(12 + (20 - 12) * t);
  shadow_->setColor(palette::withAlpha(palette::black, 0.25 + (0.40 - 0.25) * t));
}

void ModernButton::setPressed(bool pressed) {
  if (look_ != BrowserLook::folders || isPressed_ == pressed) return;
  isPressed_ = pressed;
  pressFade_->stop();
  pressFade_->setStartValue(scale_);
  pressFade_->setEndValue(pressed ? 0.98 : 1.0);
  pressFade_->start();
}

void ModernButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(true);
  BrowserButton::mousePressEvent(event);
}

void ModernButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(false);
  BrowserButton::mouseReleaseEvent(event);
}

void ModernButton::leaveEvent(QEvent* event) {
  // A press that leaves the button is cancelled.
  setPressed(false);
  BrowserButton::leaveEvent(event);
}

void ModernButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  if (scale_ != 1.0) {
    p.translate(box.center());
    p.scale(scale_, scale_);
    p.translate(-box.center());
  }
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  p.fillPath(shape, palette::black);

  const int text = QFontMetrics(labelFont()).horizontalAdvance(label_);
  const qreal left = box.center().x() - (kIcon + kGap + text) / 2.0;
  icons::paint(p, QRectF(left, box.center().y() - kIcon / 2.0, kIcon, kIcon), icon_,
               palette::white);
  p.setFont(labelFont());
  p.setPen(palette::white);
  p.drawText(QRectF(left + kIcon + kGap, 0, text + 2, box.height()),
             Qt::AlignVCenter | Qt::AlignLeft, label_);
}

}  // namespace vexo
