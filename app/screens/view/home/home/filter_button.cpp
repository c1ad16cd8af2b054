#include "view/home/home/filter_button.h"

#include <QPainter>
#include <QPen>

#include "controls/look/palette.h"

namespace vexo {

FilterButton::FilterButton(QWidget* parent)
    : IconButton(Icon::filter,
                 {.size = 44,
                  .radius = 12,
                  .fill = palette::white,
                  .hotFill = palette::slate50,
                  .border = palette::borderLight,
                  .hotBorder = palette::borderLight,
                  .iconRect = QRectF(12, 12, 20, 20),
                  .ink = palette::richBlack},
                 nullptr, parent) {
  setToolTip(QStringLiteral("Filter"));
}

void FilterButton::setMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void FilterButton::paintEvent(QPaintEvent* event) {
  IconButton::paintEvent(event);
  if (!marked_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette::white, 1.5));
  p.setBrush(palette::danger);
  p.drawEllipse(QRectF(width() - 13, 4, 9, 9));
}

}  // namespace vexo
