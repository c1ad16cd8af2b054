/*
 * Shows a scrolling grid that keeps widgets only for the rows in view. setCount() and resizes
 * recompute the scroll range from the row count. layoutCards() maps the scroll position to the
 * indexes in view, and parks widgets that left the view on a spare list before taking from it or
 * calling create_. Cards are children of the viewport, placed by cardRect(). bind_ runs for each
 * card newly placed at an index, and for every visible card when refresh() or setCount() is
 * called. A wheel pull at the top or F5 emits pulledDown().
 */
#include "controls/lazy_grid.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace vexo {

LazyGrid::LazyGrid(int columns, int rowHeight, int spacing, Create create, Bind bind,
                   QWidget* parent)
    : QAbstractScrollArea(parent),
      columns_(columns),
      rowHeight_(rowHeight),
      spacing_(spacing),
      create_(std::move(create)),
      bind_(std::move(bind)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(40);
}

void LazyGrid::setCount(int count) {
  count_ = count;
  updateScrollRange();
  layoutCards(true);
}

void LazyGrid::refresh() { layoutCards(true); }

QRect LazyGrid::cardRect(int index) const {
  const int width = viewport()->width();
  // For example, a width of 400, 3 columns and a spacing of 10 give cards 126.67 wide. Each edge
  // is rounded on its own, so neighbouring cards keep exactly the spacing between them.
  const qreal cardWidth = (width - (columns_ - 1) * spacing_) / qreal(columns_);
  const int row = index / columns_;
  const int column = index % columns_;
  const int x = qRound(column * (cardWidth + spacing_));
  const int right = qRound(column * (cardWidth + spacing_) + cardWidth);
  // y is in viewport coordinates, so the scroll value is subtracted and cards above the view have
  // negative y.
  const int y = row * (rowHeight_ + spacing_) - verticalScrollBar()->value();
  return QRect(x, y, right - x, rowHeight_);
}

void LazyGrid::updateScrollRange() {
  // The row count rounds up, so 7 cards in 3 columns make 3 rows.
  const int rows = (count_ + columns_ - 1) / columns_;
  const int content = rows > 0 ? rows * rowHeight_ + (rows - 1) * spacing_ : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  // The range is the content height less one viewport, and never below 0 when everything fits.
  verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

void LazyGrid::layoutCards(bool rebindAll) {
  const int scroll = verticalScrollBar()->value();
  const int stride = rowHeight_ + spacing_;
  const int firstRow = qMax(0, scroll / stride);
  // lastRow includes a partly visible bottom row, and end is capped at count_.
  const int lastRow = (scroll + viewport()->height()) / stride;
  const int first = firstRow * columns_;
  const int end = qMin(count_, (lastRow + 1) * columns_);

  // Cards that left the view go back to the spare pile.
  for (auto it = cards_.begin(); it != cards_.end();) {
    // Cards outside [first, end) are hidden and parked for reuse rather than deleted.
    if (it.key() < first || it.key() >= end) {
      it.value()->hide();
      spare_.append(it.value());
      it = cards_.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index < end; ++index) {
    QWidget* card = cards_.value(index);
    bool fresh = false;
    if (!card) {
      card = spare_.isEmpty() ? create_(viewport()) : spare_.takeLast();
      cards_.insert(index, card);
      fresh = true;
    }
    // A card already at its index keeps its binding while scrolling unless rebindAll is set.
    if (fresh || rebindAll) bind_(card, index);
    card->setGeometry(cardRect(index));
    card->show();
  }
}

void LazyGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  layoutCards(false);
}

void LazyGrid::scrollContentsBy(int, int) { layoutCards(false); }

void LazyGrid::wheelEvent(QWheelEvent* event) {
  // Pulling further down while at the top refreshes.
  if (verticalScrollBar()->value() == 0 && event->angleDelta().y() > 0) {
    // Upward deltas at the top add up. For example, three 120-unit notches reach 360 and emit one
    // pulledDown(), then the sum starts again.
    overscroll_ += event->angleDelta().y();
    if (overscroll_ >= 360) {
      overscroll_ = 0;
      emit pulledDown();
    }
    event->accept();
    return;
  }
  // Any other wheel event clears the sum, so a pull must be one unbroken run at the top.
  overscroll_ = 0;
  QAbstractScrollArea::wheelEvent(event);
}

void LazyGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    emit pulledDown();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace vexo
