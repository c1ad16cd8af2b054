/*
 * A flow layout places items left to right and starts a new row when the next item would pass the
 * right edge. A single pass, arrange, either only measures the height for a width or also sets
 * each item's geometry. The layout owns its QLayoutItems, and its widgets go with clear().
 */
#include "view/sync/wrap_layout.h"

#include <QWidget>

namespace vexo {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
  // Margins start at zero, so only the gap separates items.
  setContentsMargins(0, 0, 0, 0);
}

// Only the layout items are deleted here; their widgets are not.
WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const {
  // An out-of-range index gives null, which is what ends the takeAt loops.
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// This is a dry run of the same arrangement, with no geometry applied.
int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::sizeHint() const { return minimumSize(); }

// The result is the largest single minimum, not a sum, because wrapping lets any width that fits
// one item hold them all.
QSize WrapLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

void WrapLayout::clear() {
  while (QLayoutItem* item = takeAt(0)) {
    // A chip may be clearing the row from its own click: it goes once that
    // click has been handled.
    if (QWidget* widget = item->widget()) {
      // Hiding the widget takes it off screen now, since the deletion waits for the event loop.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    // Hidden widgets take no space.
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The x > area.x() test keeps an item wider than the row on its own row instead of wrapping
    // before it. With a width of 100, a gap of 8 and items 60 and 50 wide, the second item starts
    // at 68, 68+50 exceeds 100, so it wraps to y = 60+8 if the first is 60 tall.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + gap_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // The height runs from the rect's top to the bottom of the last row, plus the bottom margin.
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace vexo
