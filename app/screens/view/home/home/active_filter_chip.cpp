/*
 * Paints the home screen's filter chip and turns a click on its close icon into cleared. setKind
 * takes the text and colour for a kind from home_records and fixes the width to sizeHint, so the
 * chip is exactly as wide as its contents. Mouse moves over the close area show a pointing hand,
 * and a left-button release inside it emits cleared. Clicks anywhere else on the chip do nothing.
 */
#include "view/home/home/active_filter_chip.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/use_case.h"
#include "view/home/home/home_records.h"

namespace vexo {

namespace {

constexpr int kChipHeight = 36;

}  // namespace

ActiveFilterChip::ActiveFilterChip(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFixedHeight(kChipHeight);
  // A kind is set straight away so the text, colour and width are never empty; doctor is the
  // starting kind.
  setKind(UseCaseType::doctor);
}

void ActiveFilterChip::setKind(UseCaseType kind) {
  text_ = home_records::chipText(kind);
  color_ = home_records::optionFor(kind).color;
  setFixedWidth(sizeHint().width());
  update();
}

QSize ActiveFilterChip::sizeHint() const {
  const QFontMetrics metrics(text_styles::smallButtonLabel());
  // The width is 14 left padding, the text, an 8 gap, the 18-pixel icon and 10 right padding. For
  // example, text 100 wide gives a chip 150 wide.
  return {14 + metrics.horizontalAdvance(text_) + 8 + 18 + 10, kChipHeight};
}

// This is a 26-pixel square starting at width − 32. It surrounds the 18-pixel icon (x from width −
// 28, y 9 to 27) with 4 spare pixels on each side.
QRect ActiveFilterChip::closeRect() const { return QRect(width() - 10 - 18 - 4, 5, 26, 26); }

void ActiveFilterChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the 1-pixel outline fully inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
  // The fill is the kind's colour at 10% opacity, with the outline at 35%.
  p.fillPath(shape, palette::withAlpha(color_, 0.10));
  p.setPen(QPen(palette::withAlpha(color_, 0.35), 1));
  p.drawPath(shape);
  p.setFont(text_styles::smallButtonLabel());
  p.setPen(color_);
  // The text starts at 14, matching the left padding sizeHint counts.
  p.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  icons::paint(p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18), Icon::closeSmall,
               color_);
}

void ActiveFilterChip::mouseMoveEvent(QMouseEvent* event) {
  setCursor(closeRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
}

// Only a left-button release inside closeRect clears the filter; a press elsewhere that ends on
// the icon still counts.
void ActiveFilterChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && closeRect().contains(event->position().toPoint()))
    emit cleared();
}

}  // namespace vexo
