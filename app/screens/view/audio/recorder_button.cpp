#include "view/audio/recorder_button.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {
constexpr int kGlyph = 20;
constexpr int kGap = 8;
}  // namespace

RecorderButton::RecorderButton(Icon icon, const QString& label, const QColor& fill, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), fill_(fill) {
  setText(label);
  setFont(text_styles::largeLabel());
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecorderButton::setGlyph(Icon icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

QSize RecorderButton::sizeHint() const {
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  return {kGlyph + kGap + textWidth + 40, kHeight};
}

void RecorderButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RecorderButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void RecorderButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QAbstractButton::changeEvent(event);
}

void RecorderButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 14, 14);
  QColor fill = fill_;
  if (isEnabled() && (hovered_ || isDown())) fill = fill.lighter(isDown() ? 90 : 115);
  p.fillPath(shape, fill);

  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(text());
  const int total = kGlyph + kGap + textWidth;
  const qreal left = (width() - total) / 2.0;
  icons::paint(p, QRectF(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph), icon_, palette::white);
  p.setFont(font());
  p.setPen(palette::white);
  p.drawText(QRectF(left + kGlyph + kGap, 0, textWidth + 2, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace vexo
