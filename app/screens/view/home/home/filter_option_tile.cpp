/*
 * Paints one selectable kind option as a rounded tile. The whole face is drawn in paintEvent from
 * the copied KindOption and the selected flag fixed at construction. Entering and leaving only
 * flip hovered_ and schedule a repaint, which swaps the unselected fill between two grays.
 * Selection changes the fill, border colour and width, label font and colour, and the trailing
 * mark.
 */
#include "view/home/home/filter_option_tile.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSizePolicy>

#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/home/home/home_records.h"

namespace vexo {

FilterOptionTile::FilterOptionTile(const home_records::KindOption& option, bool selected,
                                   QWidget* parent)
    : QAbstractButton(parent), option_(option), selected_(selected) {
  setText(option.label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FilterOptionTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FilterOptionTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FilterOptionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal border = selected_ ? 2 : 1;
  // The stroke is centred on the path, so the box is inset by half the pen width to keep the
  // border inside the widget. That is 1 for the 2-pixel selected border and 0.5 otherwise.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  const QColor fill = selected_ ? palette::withAlpha(option_.color, 0.10)
                                : (hovered_ ? palette::gray100 : palette::gray50);
  p.fillPath(shape, fill);
  p.setPen(QPen(selected_ ? option_.color : palette::gray200, border));
  p.drawPath(shape);

  // A 36-pixel square, vertically centred. At the fixed height of 56 its top is 10 and its right
  // edge is 48.
  const QRectF square(12, (height() - 36) / 2.0, 36, 36);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 10, 10);
  p.fillPath(squareShape, palette::withAlpha(option_.color, selected_ ? 0.18 : 0.12));
  icons::paint(p, square.adjusted(8, 8, -8, -8), option_.icon, option_.color);

  p.setFont(selected_ ? text_styles::strongLabel() : text_styles::largeLabel());
  p.setPen(selected_ ? option_.color : palette::textStrong);
  // The label runs from 62 (14 past the square) to width minus 46. That leaves 10 pixels before
  // the 22-pixel mark, which ends 14 from the right edge.
  p.drawText(QRectF(square.right() + 14, 0, width() - square.right() - 60, height()),
             Qt::AlignLeft | Qt::AlignVCenter, option_.label);
  const QRectF mark(width() - 14 - 22, (height() - 22) / 2.0, 22, 22);
  if (selected_)
    icons::paint(p, mark, Icon::checkCircleFilled, option_.color);
  else
    icons::paint(p, mark, Icon::circle, palette::gray350);
}

}  // namespace vexo
