#include "model/spreadsheet_grid.h"

#include <QStringDecoder>

namespace vexo::spreadsheet {

// A plain first version: one text per cell.
struct SpreadsheetGrid::Data {
  QList<ColumnConfig> columns;
  QList<ColumnId> columnIds;
  QList<RowId> rowIds;
  QList<QStringList> rows;
  quint64 nextId = 1;
};

SpreadsheetGrid::SpreadsheetGrid(QList<ColumnConfig> columns, int rows)
    : d_(std::make_unique<Data>()) {
  if (columns.isEmpty()) columns.append({QStringLiteral("Column 1"), ColumnType::text});
  d_->columns = columns;
  for (int c = 0; c < columns.size(); ++c) d_->columnIds.append(d_->nextId++);
  for (int r = 0; r < rows; ++r) {
    d_->rowIds.append(d_->nextId++);
    d_->rows.append(QStringList(columns.size(), QString()));
  }
}
SpreadsheetGrid::SpreadsheetGrid(const SpreadsheetGrid& other)
    : d_(std::make_unique<Data>(*other.d_)) {}
SpreadsheetGrid& SpreadsheetGrid::operator=(const SpreadsheetGrid& other) {
  if (this != &other) d_ = std::make_unique<Data>(*other.d_);
  return *this;
}
SpreadsheetGrid::SpreadsheetGrid(SpreadsheetGrid&&) noexcept = default;
SpreadsheetGrid& SpreadsheetGrid::operator=(SpreadsheetGrid&&) noexcept = default;
SpreadsheetGrid::~SpreadsheetGrid() = default;

int SpreadsheetGrid::rowCount() const { return int(d_->rows.size()); }
int SpreadsheetGrid::columnCount() const { return int(d_->columns.size()); }
const ColumnConfig& SpreadsheetGrid::column(int column) const { return d_->columns.at(column); }
QList<ColumnConfig> SpreadsheetGrid::columns() const { return d_->columns; }
ColumnId SpreadsheetGrid::columnId(int column) const { return d_->columnIds.at(column); }
RowId SpreadsheetGrid::rowId(int row) const { return d_->rowIds.at(row); }
std::optional<int> SpreadsheetGrid::rowIndex(RowId id) const {
  const qsizetype i = d_->rowIds.indexOf(id);
  return i < 0 ? std::nullopt : std::optional<int>(int(i));
}
std::optional<int> SpreadsheetGrid::columnIndex(ColumnId id) const {
  const qsizetype i = d_->columnIds.indexOf(id);
  return i < 0 ? std::nullopt : std::optional<int>(int(i));
}
CellId SpreadsheetGrid::cellId(int row, int column) const {
  return {rowId(row), columnId(column)};
}
QString SpreadsheetGrid::text(int row, int column) const { return d_->rows.at(row).at(column); }
void SpreadsheetGrid::setText(int row, int column, const QString& text) {
  d_->rows[row][column] = text;
}
bool SpreadsheetGrid::setText(CellId cell, const QString& text) {
  const std::optional<int> r = rowIndex(cell.row);
  const std::optional<int> c = columnIndex(cell.column);
  if (!r || !c) return false;
  setText(*r, *c, text);
  return true;
}
void SpreadsheetGrid::insertRow(int row) {
  d_->rowIds.insert(row, d_->nextId++);
  d_->rows.insert(row, QStringList(d_->columns.size(), QString()));
}
bool SpreadsheetGrid::removeRow(int row) {
  if (d_->rows.size() < 2) return false;
  d_->rowIds.removeAt(row);
  d_->rows.removeAt(row);
  return true;
}
void SpreadsheetGrid::insertColumn(int column, const ColumnConfig& config) {
  d_->columns.insert(column, config);
  d_->columnIds.insert(column, d_->nextId++);
  for (QStringList& row : d_->rows) row.insert(column, QString());
}
bool SpreadsheetGrid::removeColumn(int column) {
  if (d_->columns.size() < 2) return false;
  d_->columns.removeAt(column);
  d_->columnIds.removeAt(column);
  for (QStringList& row : d_->rows) row.removeAt(column);
  return true;
}
void SpreadsheetGrid::setColumn(int column, const ColumnConfig& config) {
  d_->columns[column] = config;
}
bool SpreadsheetGrid::load(QByteArrayView utf8) {
  const std::optional<spreadsheet_csv::Grid> grid =
      spreadsheet_csv::read(QString::fromUtf8(utf8));
  if (!grid) return false;
  const int rows = std::max(rowCount(), int(grid->rows.size()));
  SpreadsheetGrid fresh(grid->columns, rows);
  for (int r = 0; r < grid->rows.size(); ++r)
    for (int c = 0; c < grid->rows[r].size() && c < fresh.columnCount(); ++c)
      fresh.setText(r, c, grid->rows[r][c]);
  fresh.d_->nextId = d_->nextId + quint64(rows + fresh.columnCount()) + 1;
  for (int c = 0; c < fresh.columnCount(); ++c) fresh.d_->columnIds[c] = d_->nextId++;
  for (int r = 0; r < rows; ++r) fresh.d_->rowIds[r] = d_->nextId++;
  fresh.d_->nextId = d_->nextId;
  *this = std::move(fresh);
  return true;
}
QByteArray SpreadsheetGrid::toCsv() const {
  return spreadsheet_csv::generate(d_->columns, d_->rows).toUtf8();
}
QList<QStringList> SpreadsheetGrid::rowTexts() const { return d_->rows; }

bool isValidUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)decoder(bytes);
  return !decoder.hasError();
}

}  // namespace vexo::spreadsheet
