#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "model/spreadsheet_csv.h"

// The cells of an open spreadsheet: its columns and rows of texts, in the
// grid file's layout. Rows and columns carry identities that stay theirs
// while others are inserted or removed, so work that ends later (an image
// upload) finds the cell it was started for, or learns that it is gone.
//
// Built for large grids: a file is held in little more memory than the file
// itself, however many rows it has and however wide its widest row is (a
// row keeps only the cells up to its last one that holds text), and
// reading and writing walk the bytes once.
namespace vexo::spreadsheet {

using spreadsheet_csv::ColumnConfig;
using spreadsheet_csv::ColumnType;

using RowId = quint64;
using ColumnId = quint64;

// Where a cell stands by identity.
struct CellId {
  RowId row = 0;
  ColumnId column = 0;
  bool operator==(const CellId&) const = default;
};

class SpreadsheetGrid {
 public:
  // The grid an editor starts with: `columns` (at least one; an empty list
  // gives the text column "Column 1") and `rows` empty rows.
  explicit SpreadsheetGrid(QList<ColumnConfig> columns = {}, int rows = 10);
  SpreadsheetGrid(const SpreadsheetGrid&);
  SpreadsheetGrid& operator=(const SpreadsheetGrid&);
  SpreadsheetGrid(SpreadsheetGrid&&) noexcept;
  SpreadsheetGrid& operator=(SpreadsheetGrid&&) noexcept;
  ~SpreadsheetGrid();

  int rowCount() const;
  int columnCount() const;

  const ColumnConfig& column(int column) const;
  QList<ColumnConfig> columns() const;
  ColumnId columnId(int column) const;
  RowId rowId(int row) const;
  // The position of an identity; none once it was removed.
  std::optional<int> rowIndex(RowId id) const;
  std::optional<int> columnIndex(ColumnId id) const;
  CellId cellId(int row, int column) const;
  // Counts the changes of cells, rows and columns (a text set to what it
  // already was is no change); reading a file counts as one.
  quint64 revision() const;
  // About how many bytes the cells, rows and columns take.
  qsizetype heldBytes() const;

  QString text(int row, int column) const;
  // The size of a cell's text in UTF-8 bytes, without decoding it.
  qsizetype textBytes(int row, int column) const;
  // The beginning of a cell's text: all of it when it has at most
  // `maxBytes` bytes, else the characters that fit whole in its first
  // `maxBytes` bytes. `cut`, when given, says whether some was left out.
  // Its cost is bounded by `maxBytes`, however long the cell.
  QString textStart(int row, int column, qsizetype maxBytes, bool* cut = nullptr) const;
  void setText(int row, int column, const QString& text);
  // Sets the text of a cell by identity; false (nothing changed) when its
  // row or column was removed.
  bool setText(CellId cell, const QString& text);

  // Inserts a row of empty cells at `row` (0 up to rowCount()).
  void insertRow(int row);
  // Removes a row; false (nothing changed) when it is the only one.
  bool removeRow(int row);
  // Inserts a column with an empty cell in every row at `column` (0 up to
  // columnCount()).
  void insertColumn(int column, const ColumnConfig& config);
  // Removes a column with its cells; false (nothing changed) when it is the
  // only one.
  bool removeColumn(int column);
  // Renames a column or changes its kind; the cells keep their texts.
  void setColumn(int column, const ColumnConfig& config);

  // Takes the grid of a grid file's bytes (UTF-8): its header gives the
  // columns, replacing these; the row count becomes the larger of the
  // current one and the number of data rows; data row i fills row i (fields
  // beyond the last column dropped, missing ones empty, every field
  // trimmed). False, and nothing changed, when the bytes hold no record.
  // Every row gets a new identity.
  bool load(QByteArrayView utf8);
  // load() in two steps, so that the walk over the bytes can run on a
  // worker: read() gives the grid of the bytes alone (its columns and
  // exactly its data rows; none when they hold no record) and touches
  // nothing shared; take() then puts such a grid in this one's place in one
  // step, as load() would have (the row count the larger of the two, new
  // identities, one revision more). `other` is left empty.
  static std::optional<SpreadsheetGrid> read(QByteArrayView utf8);
  void take(SpreadsheetGrid&& other);
  // The whole grid file: the header, then every row, blank ones included.
  // A row's line ends with its last cell that holds text (the reader fills
  // a shorter row with empty cells), so a wide grid with few cells filled
  // stays a small file; a row that would make a blank line, which the
  // reader skips, is written as one empty field more (",") when there are
  // two columns or more.
  // A copy of the grid is cheap (its rows are shared until one side
  // changes), so a snapshot can be written out on a worker.
  QByteArray toCsv() const;
  // The header and the first `rows` rows only.
  QByteArray toCsv(int rows) const;
  // The whole grid file handed to `put` piece by piece, in order (pieces of
  // about `pieceBytes`), so that a writer never holds all of it.
  void writeCsv(const std::function<void(QByteArrayView)>& put,
                qsizetype pieceBytes = 256 * 1024) const;
  // The same for the header and the first `rows` rows only.
  void writeCsv(int rows, const std::function<void(QByteArrayView)>& put,
                qsizetype pieceBytes = 256 * 1024) const;
  // Whether every cell of a row is empty once trimmed.
  bool isBlankRow(int row) const;

  // Every row's texts in column order.
  QList<QStringList> rowTexts() const;

 private:
  struct Data;
  std::unique_ptr<Data> d_;
};

// Bytes that are valid UTF-8 (the grid file's encoding).
bool isValidUtf8(QByteArrayView bytes);

}  // namespace vexo::spreadsheet
