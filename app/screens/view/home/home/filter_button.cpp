/*
 * Draws the filter icon tile through KitButton and, while marked, a red dot over it. paintEvent
 * draws the base button first so the dot lands on top. setMarked repaints only when the flag
 * actually changes.
 */
#include "view/home/home/filter_button.h"

#include <QPainter>
#include <QPen>

#include "controls/button_looks.h"
#include "controls/look/palette.h"

namespace vexo {

FilterButton::FilterButton(QWidget* parent)
    : KitButton(
          button_looks::iconTile(
              44, 12, 20,
              {.fill = palette::white, .border = palette::borderLight, .ink = palette::richBlack},
              {.fill = palette::slate50,
               .border = palette::borderLight,
               .ink = palette::richBlack}),
          QString(), Icon::filter, nullptr, parent) {
  setToolTip(QStringLiteral("Filter"));
}

void FilterButton::setMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void FilterButton::paintEvent(QPaintEvent* event) {
  KitButton::paintEvent(event);
  if (!marked_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette::white, 1.5));
  p.setBrush(palette::danger);
  // A 9 by 9 circle, 4 below the top and 4 in from the right edge. At width 44 its left edge is
  // 31.
  p.drawEllipse(QRectF(width() - 13, 4, 9, 9));
}

}  // namespace vexo
