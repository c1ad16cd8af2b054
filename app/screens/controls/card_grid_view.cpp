/*
 * A virtualised scrolling grid that holds only a card count and the grid geometry. Each card's
 * rectangle is computed arithmetically from the scroll bar's value, and a CardGridPainter draws
 * just the cards that meet the dirty region. Every setter recomputes the scroll range and
 * repaints, so the geometry and the scroll bar stay in step. A click is reported only when the
 * press and the release land on the same card and on the same painter part.
 */
#include "controls/card_grid_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "controls/look/palette.h"

namespace vexo {

CardGridView::CardGridView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  verticalScrollBar()->setStyleSheet(palette::sheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 0; }"
      "QScrollBar::handle:vertical { background: @slate900/0.22; border-radius: 4px;"
      " min-height: 32px; }"
      "QScrollBar::handle:vertical:hover { background: @slate900/0.38; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")));
}

// Hover and press are reset because their old indices may no longer exist; a negative count
// becomes zero.
void CardGridView::setCount(int count) {
  count_ = qMax(0, count);
  hovered_ = -1;
  pressed_ = -1;
  updateScrollRange();
  viewport()->update();
}

void CardGridView::setGrid(int columns, int cardHeight, int spacing) {
  // There is always at least one column, so rowCount and cardWidth never divide by zero; an
  // unchanged grid skips the relayout and the repaint.
  columns = qMax(1, columns);
  if (columns == columns_ && cardHeight == cardHeight_ && spacing == spacing_) return;
  columns_ = columns;
  cardHeight_ = cardHeight;
  spacing_ = spacing;
  updateScrollRange();
  viewport()->update();
}

void CardGridView::setInset(int inset) {
  inset_ = qMax(0, inset);
  updateScrollRange();
  viewport()->update();
}

// Ceiling division: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows.
int CardGridView::rowCount() const { return (count_ + columns_ - 1) / columns_; }

int CardGridView::contentHeight() const {
  const int rows = rowCount();
  // Example: 3 rows of height 140 with spacing 20 and inset 10 give 420 + 40 + 20 = 480.
  return rows == 0 ? 0 : rows * cardHeight_ + (rows - 1) * spacing_ + 2 * inset_;
}

int CardGridView::cardWidth() const {
  // Example: a viewport 1000 wide with inset 10 and 3 columns spaced 20 leaves 940, so each card
  // is 313 wide and 1 pixel is left over.
  const int width = viewport()->width() - 2 * inset_ - (columns_ - 1) * spacing_;
  return qMax(0, width / columns_);
}

QRect CardGridView::cardRect(int index) const {
  if (index < 0 || index >= count_) return {};
  const int row = index / columns_;
  const int column = index % columns_;
  // The last column takes the pixels that the division leaves over.
  const int width = cardWidth();
  const int x = inset_ + column * (width + spacing_);
  const int w = column == columns_ - 1 ? viewport()->width() - inset_ - x : width;
  const int y = inset_ + row * (cardHeight_ + spacing_) - verticalScrollBar()->value();
  return QRect(x, y, w, cardHeight_);
}

int CardGridView::cardAt(const QPoint& pos) const {
  if (count_ == 0) return -1;
  // Works in content coordinates: the scroll offset is added back and the inset is taken off. Any
  // point that falls in the spacing between rows or between columns then gives -1.
  const int y = pos.y() + verticalScrollBar()->value() - inset_;
  if (y < 0) return -1;
  const int row = y / (cardHeight_ + spacing_);
  if (y - row * (cardHeight_ + spacing_) >= cardHeight_) return -1;
  const int x = pos.x() - inset_;
  const int width = cardWidth();
  if (x < 0 || width <= 0) return -1;
  // The column is clamped so that a point in the last column's extra pixels still maps to that
  // column.
  const int column = qMin(columns_ - 1, x / (width + spacing_));
  if (column < columns_ - 1 && x - column * (width + spacing_) >= width) return -1;
  const int index = row * columns_ + column;
  // The final contains test also rejects points in the right inset and points in rows past the
  // last card.
  if (index >= count_ || !cardRect(index).contains(pos)) return -1;
  return index;
}

void CardGridView::repaintCard(int index) {
  const QRect r = cardRect(index);
  // The 8-pixel margin matches the one in paintEvent, so anything drawn just outside the card is
  // repainted as well.
  if (!r.isNull()) viewport()->update(r.adjusted(-8, -8, 8, 8));
}

void CardGridView::updateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  // The maximum is the content height less one page, so at the end of the range the last row sits
  // at the viewport's bottom.
  bar->setPageStep(viewport()->height());
  bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
}

void CardGridView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  int drawn = 0;
  if (painter_ && count_ > 0) {
    const QRect dirty = event->rect();
    const int scroll = verticalScrollBar()->value();
    const int stride = cardHeight_ + spacing_;
    // Only rows that touch the dirty rectangle are drawn, widened by one spacing each way so that
    // cards whose 8-pixel margin reaches into it are included. The per-card intersect test below
    // then skips any card that still misses.
    const int firstRow = qMax(0, (dirty.top() + scroll - inset_ - spacing_) / stride);
    const int lastRow =
        qMin(rowCount() - 1, (dirty.bottom() + scroll - inset_ + spacing_) / stride);
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = 0; column < columns_; ++column) {
        const int index = row * columns_ + column;
        if (index >= count_) break;
        const QRect r = cardRect(index);
        if (!r.adjusted(-8, -8, 8, 8).intersects(dirty)) continue;
        p.save();
        painter_->paintCard(p, r, index, index == hovered_);
        p.restore();
        ++drawn;
      }
    }
  }
  p.end();
  emit painted(drawn);
}

void CardGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void CardGridView::setHovered(int index) {
  if (index == hovered_) return;
  const int old = hovered_;
  hovered_ = index;
  repaintCard(old);
  repaintCard(index);
  viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CardGridView::mouseMoveEvent(QMouseEvent* event) {
  setHovered(cardAt(event->position().toPoint()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CardGridView::leaveEvent(QEvent* event) {
  setHovered(-1);
  QAbstractScrollArea::leaveEvent(event);
}

void CardGridView::mousePressEvent(QMouseEvent* event) {
  // pressedPart_ is set only by a left press on a card, and mouseReleaseEvent reads it only in
  // that case.
  pressed_ = -1;
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    pressed_ = cardAt(pos);
    if (pressed_ >= 0 && painter_)
      pressedPart_ = painter_->hitTest(cardRect(pressed_), pressed_, pos);
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void CardGridView::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressed_;
  pressed_ = -1;
  if (event->button() == Qt::LeftButton && pressed >= 0) {
    const QPoint pos = event->position().toPoint();
    // A release on another card, or on a different part of the same card, emits nothing.
    if (cardAt(pos) == pressed) {
      const int part = painter_ ? painter_->hitTest(cardRect(pressed), pressed, pos) : 0;
      if (part == pressedPart_) emit cardClicked(pressed, part, event->globalPosition().toPoint());
    }
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

// cardRect and paintEvent read the scroll bar's value each time, so a scroll is handled by a full
// repaint rather than by shifting the viewport.
void CardGridView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace vexo
