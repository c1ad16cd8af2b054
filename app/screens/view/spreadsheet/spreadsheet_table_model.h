#pragma once

#include <QAbstractTableModel>

#include "model/spreadsheet_grid.h"

namespace vexo {

// The spreadsheet editor's grid as a table: column 0 is the row's index cell
// ("1", "2", ...), columns 1 to N the grid's columns, and the last column the
// row's bin. It reads the editor's SpreadsheetGrid directly (no copy), so a
// grid of 100,000 rows costs nothing here; every change of rows and columns
// goes through it, so the view learns exactly what moved.
//
// Roles: DisplayRole gives what a cell shows, on one line: its text, or of
// a long text the beginning (at most kShownBytes of it, decoded) and "…",
// so that drawing a cell costs the same however much it holds; EditRole
// gives a cell's whole text (the index cell its number); ToolTipRole on the
// bin "Delete row"; kKindRole what the column is.
//
// A text cell is edited in place while its text has at most kMaxEditChars
// characters (UTF-16 units): a longer one cannot go into the cell's
// single-line input whole, and is not offered to it (flags()), so that
// nothing is ever cut from it.
class SpreadsheetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Kind { index, text, image, bin };
  static constexpr int kKindRole = Qt::UserRole + 1;
  static constexpr qsizetype kShownBytes = 1024;
  static constexpr int kMaxEditChars = 64 * 1024;

  explicit SpreadsheetTableModel(spreadsheet::SpreadsheetGrid* grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // What a cell shows (DisplayRole).
  QString shownText(int row, int gridColumn) const;
  // Whether a text cell holds more than its input can take.
  bool isTooLongToEdit(int row, int gridColumn) const;

  // What a model column shows, and the grid column behind it (-1 for the
  // index and bin columns).
  Kind kindOf(int modelColumn) const;
  static int gridColumn(int modelColumn) { return modelColumn - 1; }
  static int modelColumn(int gridColumn) { return gridColumn + 1; }

  // The grid's changes, told to the views.
  void insertGridRow(int row);
  bool removeGridRow(int row);
  void insertGridColumn(int column, const spreadsheet::ColumnConfig& config);
  bool removeGridColumn(int column);
  void setGridColumn(int column, const spreadsheet::ColumnConfig& config);
  // The grid was replaced as a whole (a file was read into it).
  void resetFromGrid();
  // A cell's look changed without its text (an image cell's status).
  void cellChanged(int row, int gridColumn);
  // Every cell may look different (an image cell's text changed).
  void refreshAll();

 private:
  spreadsheet::SpreadsheetGrid* grid_;
};

}  // namespace vexo
