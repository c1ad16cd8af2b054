/*
 * Adapts the SpreadsheetGrid to QAbstractTableModel by shifting every grid column one place to the
 * right. Model column 0 holds row numbers, and the column after the last grid column holds the
 * bin. kindOf() picks the branch that data(), setData(), flags() and headerData() take for each
 * model column. Structural edits go through the insert and remove methods, which wrap the grid
 * change in Qt's begin and end notices and then repaint the renumbered index cells. cellChanged()
 * and refreshAll() only repaint and never change the grid.
 */
#include "view/spreadsheet/spreadsheet_table_model.h"

namespace vexo {

using spreadsheet::ColumnType;

SpreadsheetTableModel::SpreadsheetTableModel(spreadsheet::SpreadsheetGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

int SpreadsheetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->rowCount();
}

int SpreadsheetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->columnCount() + 2;
}

// With 3 grid columns, model column 0 is index, 1 to 3 are grid columns 0 to 2, and 4 is bin.
// Negative columns also count as index.
SpreadsheetTableModel::Kind SpreadsheetTableModel::kindOf(int modelColumn) const {
  if (modelColumn <= 0) return Kind::index;
  if (modelColumn > grid_->columnCount()) return Kind::bin;
  return grid_->column(gridColumn(modelColumn)).type == ColumnType::image ? Kind::image
                                                                          : Kind::text;
}

QVariant SpreadsheetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Kind kind = kindOf(index.column());
  // kKindRole is answered before the switch on kind, so every cell reports its kind, including
  // index and bin cells.
  if (role == kKindRole) return int(kind);
  switch (kind) {
    case Kind::index:
      if (role == Qt::DisplayRole) return index.row() + 1;
      return {};
    case Kind::bin:
      if (role == Qt::ToolTipRole) return QStringLiteral("Delete row");
      return {};
    case Kind::text:
    case Kind::image:
      if (role == Qt::DisplayRole) return shownText(index.row(), gridColumn(index.column()));
      if (role == Qt::EditRole) return grid_->text(index.row(), gridColumn(index.column()));
      return {};
  }
  return {};
}

QString SpreadsheetTableModel::shownText(int row, int column) const {
  bool cut = false;
  // textStart decodes at most kShownBytes and sets `cut` when more remains. The ellipsis is added
  // only in that case.
  QString shown = grid_->textStart(row, column, kShownBytes, &cut);
  // A cell shows one line, as its input does.
  for (QChar& c : shown)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
  if (cut) shown += QChar(0x2026);
  return shown;
}

bool SpreadsheetTableModel::isTooLongToEdit(int row, int column) const {
  const qsizetype bytes = grid_->textBytes(row, column);
  // A character takes one to three bytes per UTF-16 unit: only texts in
  // between are counted.
  if (bytes <= kMaxEditChars) return false;
  // With the 65,536 limit, 70,000 bytes lies between 65,536 and 196,608, so the text is decoded
  // and its UTF-16 length decides. 200,000 bytes is too long without decoding at all.
  if (bytes > 3 * qsizetype(kMaxEditChars)) return true;
  return grid_->text(row, column).size() > kMaxEditChars;
}

bool SpreadsheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const Kind kind = kindOf(index.column());
  if (kind != Kind::text && kind != Kind::image) return false;
  const QString text = value.toString();
  const int column = gridColumn(index.column());
  // An unchanged text returns true without touching the grid or emitting dataChanged, so an editor
  // closed without edits repaints nothing.
  if (grid_->text(index.row(), column) == text) return true;
  grid_->setText(index.row(), column, text);
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags SpreadsheetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  switch (kindOf(index.column())) {
    case Kind::text:
      if (isTooLongToEdit(index.row(), gridColumn(index.column())))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    case Kind::image:
      // Image cells are selectable but never get an in-place editor.
      return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case Kind::index:
    case Kind::bin:
      return Qt::ItemIsEnabled;
  }
  return Qt::NoItemFlags;
}

QVariant SpreadsheetTableModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == kKindRole) return int(kindOf(section));
  if (role != Qt::DisplayRole) return {};
  switch (kindOf(section)) {
    case Kind::index:
      return QStringLiteral("#");
    case Kind::bin:
      return {};
    case Kind::text:
    case Kind::image:
      return grid_->column(gridColumn(section)).name;
  }
  return {};
}

void SpreadsheetTableModel::insertGridRow(int row) {
  // beginInsertRows runs before the grid changes, so attached views still see the old row count
  // while they prepare.
  beginInsertRows({}, row, row);
  grid_->insertRow(row);
  endInsertRows();
  // The rows below show their numbers one higher.
  if (row + 1 < rowCount()) emit dataChanged(index(row + 1, 0), index(rowCount() - 1, 0));
}

bool SpreadsheetTableModel::removeGridRow(int row) {
  // The grid always keeps at least one row. With one row left, the call returns false and nothing
  // changes. After a removal, the rows from `row` onward have moved up, so their index cells are
  // repainted.
  if (grid_->rowCount() < 2) return false;
  beginRemoveRows({}, row, row);
  grid_->removeRow(row);
  endRemoveRows();
  if (row < rowCount()) emit dataChanged(index(row, 0), index(rowCount() - 1, 0));
  return true;
}

void SpreadsheetTableModel::insertGridColumn(int column, const spreadsheet::ColumnConfig& config) {
  // Grid column `column` appears at model column column + 1, so the notice names that shifted
  // position.
  beginInsertColumns({}, modelColumn(column), modelColumn(column));
  grid_->insertColumn(column, config);
  endInsertColumns();
}

bool SpreadsheetTableModel::removeGridColumn(int column) {
  // The grid always keeps at least one column. With one left, the call returns false and emits
  // nothing.
  if (grid_->columnCount() < 2) return false;
  beginRemoveColumns({}, modelColumn(column), modelColumn(column));
  grid_->removeColumn(column);
  endRemoveColumns();
  return true;
}

void SpreadsheetTableModel::setGridColumn(int column, const spreadsheet::ColumnConfig& config) {
  grid_->setColumn(column, config);
  const int section = modelColumn(column);
  emit headerDataChanged(Qt::Horizontal, section, section);
  // A new config can turn a column from text into image or back, which changes the kind, flags and
  // display of every cell in it. The whole column is therefore repainted along with its header.
  if (rowCount() > 0) emit dataChanged(index(0, section), index(rowCount() - 1, section));
}

void SpreadsheetTableModel::resetFromGrid() {
  // Nothing happens between begin and end because the grid has already been replaced. The reset
  // only makes views ask again for the counts and data.
  beginResetModel();
  endResetModel();
}

void SpreadsheetTableModel::cellChanged(int row, int column) {
  // Coordinates outside the current grid are ignored, so a late change for a cell whose row or
  // column is gone emits nothing.
  if (row < 0 || row >= rowCount() || column < 0 || column >= grid_->columnCount()) return;
  const QModelIndex cell = index(row, modelColumn(column));
  emit dataChanged(cell, cell);
}

void SpreadsheetTableModel::refreshAll() {
  // An empty grid has no valid index to name, so nothing is emitted, not even the header refresh.
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace vexo
