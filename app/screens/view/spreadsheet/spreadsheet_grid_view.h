#pragma once

#include <QModelIndex>
#include <QTableView>
#include <optional>

namespace vexo {

class SpreadsheetHeaderView;
class SpreadsheetTableModel;

// The spreadsheet grid: one table view over the editor's model, with rows 60
// high and columns of fixed widths, so that a grid of 100,000 rows opens and
// scrolls at once (no widget per cell; an input exists only on the cell
// being edited). It turns the pointer into the editor's actions:
// - a click on a text cell starts editing it, as a text field would (one
//   too long to edit in place is told about instead);
// - a click or right click on an image cell, and the pointer over one, go to
//   the image cells;
// - a right click on an index cell asks for the row menu; a click on a bin
//   asks to delete its row.
class SpreadsheetGridView : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 60;

  explicit SpreadsheetGridView(QWidget* parent = nullptr);
  void setSpreadsheetModel(SpreadsheetTableModel* model);
  SpreadsheetHeaderView* header() const { return header_; }
  // The area of a cell by the grid's row and column, in viewport coordinates.
  QRect cellRect(int row, int gridColumn) const;
  QRect indexCellRect(int row) const;
  QRect binRect(int row) const;

 signals:
  void imageTapped(int row, int column, const QPoint& inCell);
  void imageSecondaryTapped(int row, int column);
  // The pointer over an image cell (by row and column), or over none.
  void imageHovered(std::optional<QPair<int, int>> cell);
  void rowMenuRequested(int row, const QPoint& globalPos);
  // A click on a text cell that holds more than its input can take.
  void longTextTapped(int row, int column);
  void deleteRowClicked(int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  SpreadsheetTableModel* model_ = nullptr;
  SpreadsheetHeaderView* header_ = nullptr;
  QPersistentModelIndex pressed_;
  std::optional<QPair<int, int>> hovered_;
};

}  // namespace vexo
