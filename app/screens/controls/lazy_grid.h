#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QWidget>
#include <functional>

namespace vexo {

// A scrolling grid of equal cards in a fixed number of columns that makes
// card widgets only for the rows in view and reuses them as it scrolls.
// Scrolling further up at the top (or F5) asks for a refresh.
class LazyGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using Create = std::function<QWidget*(QWidget* parent)>;
  using Bind = std::function<void(QWidget* card, int index)>;

  LazyGrid(int columns, int rowHeight, int spacing, Create create, Bind bind,
           QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return count_; }
  // Binds every card in view again (the data behind them changed).
  void refresh();
  // The card widget that shows `index`, when it is in view.
  QWidget* cardAt(int index) const { return cards_.value(index); }
  QRect cardRect(int index) const;
  int columns() const { return columns_; }

 signals:
  void pulledDown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateScrollRange();
  void layoutCards(bool rebindAll);

  int columns_;
  int rowHeight_;
  int spacing_;
  Create create_;
  Bind bind_;
  int count_ = 0;
  QHash<int, QWidget*> cards_;
  QList<QWidget*> spare_;
  int overscroll_ = 0;
};

}  // namespace vexo
