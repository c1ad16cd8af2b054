/*
 * Draws one choice of the create dialog as a clickable rounded tile. The constructor stores the
 * option and sets the button text, the pointing cursor and a fixed vertical size. Enter and leave
 * events flip a hover flag and ask for a repaint, and the paint pass reads that flag to pick a
 * stronger fill and border while the pointer is over the tile.
 */
#include "view/home/home/create_option_tile.h"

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

CreateOptionTile::CreateOptionTile(const home_records::CreateOption& option, QWidget* parent)
    : QAbstractButton(parent), option_(option) {
  setText(option.label);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateOptionTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CreateOptionTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CreateOptionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half the 1.5-pixel pen so the border's stroke stays inside the widget instead of
  // being clipped at its edges.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QPainterPath shape;
  shape.addRoundedRect(box, 16, 16);
  p.fillPath(shape, palette::withAlpha(option_.color, hovered_ ? 0.14 : 0.07));
  p.setPen(QPen(palette::withAlpha(option_.color, hovered_ ? 0.8 : 0.35), 1.5));
  p.drawPath(shape);
  // A 52-pixel icon square, centred horizontally and 20 pixels from the top; at the 216-pixel
  // width hint it starts at x = (216 - 52) / 2 = 82.
  const QRectF square((width() - 52) / 2.0, 20, 52, 52);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 14, 14);
  p.fillPath(squareShape, palette::withAlpha(option_.color, 0.16));
  icons::paint(p, square.adjusted(13, 13, -13, -13), option_.icon, option_.color);
  p.setFont(text_styles::strongLabel());
  p.setPen(option_.color);
  // The label band is 24 pixels high and starts 8 pixels below the square, at y = 72 + 8 = 80.
  p.drawText(QRectF(0, square.bottom() + 8, width(), 24), Qt::AlignCenter, option_.label);
}

}  // namespace vexo
