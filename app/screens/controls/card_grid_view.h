#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>

namespace vexo {

// Draws the cards of a CardGridView and says which part of a card lies under
// the pointer. Rectangles are in the viewport's coordinates.
class CardGridPainter {
 public:
  virtual ~CardGridPainter() = default;
  virtual void paintCard(QPainter& painter, const QRect& rect, int index, bool hovered) = 0;
  // 0 for the card itself; other values name a control drawn on the card.
  virtual int hitTest(const QRect& rect, int index, const QPoint& pos) const {
    Q_UNUSED(rect);
    Q_UNUSED(index);
    Q_UNUSED(pos);
    return 0;
  }
};

// A scrolling grid of equal cards in a fixed number of columns. Only the rows
// in view are drawn, so thousands of cards cost no more than a screenful.
// Cards are as wide as the columns allow and `cardHeight` high, `spacing`
// apart in both directions.
class CardGridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CardGridView(QWidget* parent = nullptr);

  void setPainter(CardGridPainter* painter) { painter_ = painter; }
  void setCount(int count);
  void setGrid(int columns, int cardHeight, int spacing = 20);
  // Room kept around the cards inside the view (for their shadows).
  void setInset(int inset);
  int inset() const { return inset_; }
  int count() const { return count_; }
  int columns() const { return columns_; }
  int cardHeight() const { return cardHeight_; }
  int spacing() const { return spacing_; }

  // The card's rectangle in the viewport (scrolling counted).
  QRect cardRect(int index) const;
  // The card under a viewport point, or -1.
  int cardAt(const QPoint& viewportPos) const;
  int contentHeight() const;
  void repaintCard(int index);

 signals:
  // A press and release on the same card; `part` as the painter's hitTest.
  void cardClicked(int index, int part, const QPoint& globalPos);
  // A frame of the grid was drawn, with `cardsDrawn` cards in it.
  void painted(int cardsDrawn);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int cardWidth() const;
  int rowCount() const;
  void updateScrollRange();
  void setHovered(int index);

  CardGridPainter* painter_ = nullptr;
  int count_ = 0;
  int columns_ = 1;
  int cardHeight_ = 140;
  int spacing_ = 20;
  int inset_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
  int pressedPart_ = 0;
};

}  // namespace vexo
