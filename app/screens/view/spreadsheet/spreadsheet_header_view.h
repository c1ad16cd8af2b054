#pragma once

#include <QHeaderView>

namespace vexo {

// The spreadsheet's header row, 50 high: the corner "#" (60 wide), one cell
// per column (180 wide) with its kind's icon, its name on one line cut with an
// ellipsis and a drop-down mark, and a closing cell (60 wide) with a bin that
// does nothing. A click on a column's cell asks to edit it; a right click asks
// for its menu at the pointer.
class SpreadsheetHeaderView : public QHeaderView {
  Q_OBJECT
 public:
  static constexpr int kHeight = 50;
  static constexpr int kEdgeWidth = 60;
  static constexpr int kColumnWidth = 180;

  explicit SpreadsheetHeaderView(QWidget* parent = nullptr);
  // Gives every section its fixed width (after columns came or went).
  void applySectionSizes();

 signals:
  // `column` counts the grid's columns from 0.
  void columnClicked(int column);
  void columnMenuRequested(int column, const QPoint& globalPos);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  // The grid column of a section, or -1 for the corner and closing cells.
  int gridColumnAt(int section) const;
};

}  // namespace vexo
