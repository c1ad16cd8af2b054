/*
 * Draws what every grid card shares. The frame blends between its plain and selected looks by a
 * fraction from 0 to 1, so a card can animate its selection. The two fonts are built on first use
 * and reused after that.
 */
#include "view/browser/card_painting.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::card_painting {

void frame(QPainter& p, const QRect& rect, qreal selected) {
  // The border grows from 1 to 2 wide, and the box is inset by half of it, so the stroke centred
  // on the path stays inside rect: selected 0.5 gives width 1.5 and an inset of 0.75.
  const qreal border = 1 + selected;
  const QRectF box = QRectF(rect).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  p.fillPath(shape, palette::blend(palette::white, palette::indigo50, selected));
  p.setPen(QPen(palette::blend(palette::gray200, palette::black, selected), border));
  p.drawPath(shape);
}

void roundButton(QPainter& p, const QRectF& rect, Icon icon, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(palette::withAlpha(color, 0.12));
  p.drawEllipse(rect);
  icons::paint(p, rect.adjusted(6, 6, -6, -6), icon, color);
}

const QFont& nameFont() {
  static const QFont font = text_styles::buttonLabel();
  return font;
}

const QFont& detailFont() {
  static const QFont font = text_styles::detail();
  return font;
}

}  // namespace vexo::card_painting
