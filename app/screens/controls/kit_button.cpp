/*
 * Paints and drives the kit's button from a ButtonLook. Each paint chooses its colours in
 * drawnColors(): disabled or busy first, then held down, then plain blended toward hot by the
 * hover value. That value is a plain flag, or the current value of an optional fade started in
 * setHovered(). setBusy() makes the spinner once, centres it and disables the button. setLook()
 * and the constructor both go through applySize(), so the font, focus and fixed sizes follow the
 * look.
 */
#include "controls/kit_button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "controls/spinner.h"

namespace vexo {
namespace {

// A colour that is not there takes the other end's, so that an outline
// fading in keeps its own colour all the way.
QColor between(const QColor& from, const QColor& to, qreal t) {
  if (!from.isValid()) return to;
  if (!to.isValid()) return from;
  // Colours are blended only when both are valid.
  return palette::blend(from, to, t);
}

// A colour is drawn only when it is valid and not fully transparent.
bool shows(const QColor& color) { return color.isValid() && color.alpha() > 0; }

}  // namespace

KitButton::KitButton(const ButtonLook& look, const QString& label, std::optional<Icon> icon,
                     std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), look_(look), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  applySize();
  // Only a look with a fade time gets an animation. Without one, hoverValue() jumps between 0 and
  // 1.
  if (look_.hoverFadeMs > 0) {
    hoverFade_ = new QVariantAnimation(this);
    hoverFade_->setDuration(look_.hoverFadeMs);
    hoverFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the value, lets subclasses react through hoverMoved(), then
    // repaints.
    connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      hover_ = value.toReal();
      hoverMoved();
      update();
    });
  }
  if (onTap)
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  showCursor();
}

void KitButton::setLook(const ButtonLook& look) {
  look_ = look;
  applySize();
  updateGeometry();
  update();
}

void KitButton::applySize() {
  setFont(look_.font);
  setFocusPolicy(look_.focus);
  if (look_.width > 0) setFixedWidth(look_.width);
  if (look_.height > 0) setFixedHeight(look_.height);
  if (look_.widthPolicy) setSizePolicy(*look_.widthPolicy, QSizePolicy::Fixed);
}

void KitButton::setGlyph(Icon icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  update();
}

void KitButton::setLabel(const QString& label) {
  if (label == text()) return;
  setText(label);
  setAccessibleName(label);
  updateGeometry();
  update();
}

void KitButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy_ && !spinner_) {
    // The spinner is made on the first busy call in the plain ink and kept afterwards. Turning
    // busy off only hides it.
    spinner_ = new Spinner(look_.spinnerSize, look_.plain.ink, look_.spinnerStroke, this);
    spinner_->setObjectName(objectName() + QStringLiteral("Spinner"));
  }
  if (spinner_) {
    placeSpinner();
    spinner_->setVisible(busy_);
  }
  // showCursor() is called directly too, because busy_ alone changes takesClicks() even when the
  // enabled state does not change.
  setEnabled(!busy_);
  showCursor();
  update();
}

ButtonColors KitButton::drawnColors() const {
  // Disabled or busy wins over held down and hot. A look without disabled colours falls back to
  // the plain ones.
  if (!takesClicks()) return look_.disabled.value_or(look_.plain);
  if (isDown() && look_.down) return *look_.down;
  if (!look_.hot) return look_.plain;
  const qreal t = hoverValue();
  // Between the ends each colour is blended separately. For example, t = 0.5 gives fills halfway
  // between plain and hot.
  if (t <= 0) return look_.plain;
  if (t >= 1) return *look_.hot;
  return {between(look_.plain.fill, look_.hot->fill, t),
          between(look_.plain.border, look_.hot->border, t),
          between(look_.plain.ink, look_.hot->ink, t)};
}

qreal KitButton::hoverValue() const {
  if (hoverFade_) return hover_;
  // Without a fade, a button held down counts as hot even after the pointer leaves it.
  return isHovered_ || isDown() ? 1.0 : 0.0;
}

void KitButton::setDrawnScale(qreal scale) {
  scale_ = scale;
  update();
}

int KitButton::contentWidth(const QString& label) const {
  const int textWidth = label.isEmpty() ? 0 : QFontMetrics(look_.font).horizontalAdvance(label);
  if (!icon_ || look_.iconSize <= 0) return textWidth;
  // For example, an icon of 20, a gap of 8 and a label of 60 give 88. An empty label gives just
  // 20, with no gap.
  return look_.iconSize + (label.isEmpty() ? 0 : look_.gap + textWidth);
}

void KitButton::placeSpinner() {
  const int side = look_.spinnerSize;
  spinner_->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void KitButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  if (spinner_) placeSpinner();
}

QSize KitButton::sizeHint() const {
  // A fixed width wins. Otherwise the width is the padding plus the icon-and-label row, and the
  // height is always the look's.
  if (look_.width > 0) return {look_.width, look_.height};
  return {look_.padLeft + contentWidth(text()) + look_.padRight, look_.height};
}

QSize KitButton::minimumSizeHint() const {
  // An elided label may shrink to nothing; the icon stays whole.
  if (look_.elide) return {look_.padLeft + look_.iconSize + look_.padRight, look_.height};
  return QAbstractButton::minimumSizeHint();
}

void KitButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  const QRectF whole(rect());
  // Scaling about the centre keeps a shrunk or grown button centred in its own rectangle.
  if (scale_ != 1.0) {
    p.translate(whole.center());
    p.scale(scale_, scale_);
    p.translate(-whole.center());
  }
  const ButtonColors colors = drawnColors();
  const QRectF box = look_.inset ? whole.adjusted(0.5, 0.5, -0.5, -0.5) : whole;
  QPainterPath shape;
  shape.addRoundedRect(box, look_.radius, look_.radius);
  if (shows(colors.fill)) p.fillPath(shape, colors.fill);
  if (shows(colors.border)) {
    p.setPen(QPen(colors.border, 1));
    p.drawPath(shape);
  }
  // While busy, only the ground and outline are drawn, and the spinner child shows over them.
  if (busy_) return;
  if (hasFocus() && look_.focusRing.isValid()) {
    p.setPen(QPen(look_.focusRing, 2));
    p.drawPath(shape);
  }

  const bool hasIcon = icon_ && look_.iconSize > 0;
  const int side = look_.iconSize;
  QString label = text();
  const QFontMetrics metrics(look_.font);
  // The label's room excludes the padding and the icon with its gap. For example, a width of 200,
  // pads of 16 and 16 and an icon of 20 with a gap of 8 leave 140.
  const int room = width() - look_.padLeft - look_.padRight - (hasIcon ? side + look_.gap : 0);
  if (look_.elide) label = metrics.elidedText(label, Qt::ElideRight, qMax(0, room));
  QFont face = look_.font;
  // The underline shows as soon as the hover value is above 0, so it appears at the start of a
  // fade in.
  if (look_.underlineHot && takesClicks() && hoverValue() > 0) face.setUnderline(true);
  p.setFont(face);
  p.setPen(colors.ink);
  if (!hasIcon) {
    if (look_.placement == ButtonLook::Placement::leading)
      p.drawText(QRectF(look_.padLeft, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                 label);
    else
      p.drawText(box, Qt::AlignCenter, label);
    return;
  }
  if (label.isEmpty()) {
    icons::paint(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), *icon_,
                 colors.ink);
    return;
  }
  const int textWidth = metrics.horizontalAdvance(label);
  const int content = side + look_.gap + textWidth;
  qreal left = look_.padLeft;
  if (look_.placement == ButtonLook::Placement::centred)
    left = (width() - content) / 2.0;
  else if (look_.placement == ButtonLook::Placement::centredWhole)
    left = qMax(look_.padLeft, (width() - content) / 2);
  icons::paint(p, QRectF(left, (height() - side) / 2.0, side, side), *icon_, colors.ink);
  // The icon leaves its own pen behind.
  p.setPen(colors.ink);
  p.setFont(face);
  p.drawText(QRectF(left + side + look_.gap, 0, textWidth + 2, height()),
             Qt::AlignVCenter | Qt::AlignLeft, label);
}

void KitButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void KitButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void KitButton::changeEvent(QEvent* event) {
  // The cursor follows enabling and disabling from outside as well as from setBusy().
  if (event->type() == QEvent::EnabledChange) {
    showCursor();
    update();
  }
  QAbstractButton::changeEvent(event);
}

void KitButton::setHovered(bool hovered) {
  if (isHovered_ == hovered) return;
  isHovered_ = hovered;
  if (hoverFade_) {
    // The fade restarts from the current value, so reversing mid-fade continues smoothly. For
    // example, leaving at 0.4 fades from 0.4 to 0.
    hoverFade_->stop();
    hoverFade_->setStartValue(hover_);
    hoverFade_->setEndValue(hovered ? 1.0 : 0.0);
    hoverFade_->start();
    return;
  }
  // Without a fade, the flag alone changes hoverValue(), so a repaint is enough.
  update();
}

void KitButton::showCursor() {
  setCursor(takesClicks() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace vexo
