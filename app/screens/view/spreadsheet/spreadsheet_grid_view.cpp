/*
 * A table view over SpreadsheetTableModel that turns mouse input into grid-level signals keyed by
 * row and grid column. Column sizes come from the custom header and are reapplied whenever the
 * model's columns change or the model resets. A press records its cell in pressed_, and a release
 * over that same cell fires an image tap or a row deletion, so a press that ends on another cell
 * does nothing. A single press opens a text cell for editing. A right click asks for the row menu
 * or the image's secondary action. Mouse moves track the hovered image cell and report each change
 * once.
 */
#include "view/spreadsheet/spreadsheet_grid_view.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "view/spreadsheet/spreadsheet_header_view.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

namespace vexo {

using Kind = SpreadsheetTableModel::Kind;

SpreadsheetGridView::SpreadsheetGridView(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("spreadsheetGrid"));
  // The custom header is created before setHorizontalHeader so the view uses it from the start.
  header_ = new SpreadsheetHeaderView(this);
  setHorizontalHeader(header_);
  verticalHeader()->hide();
  // Rows cannot be resized and stay at kRowHeight.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // AnyKeyPressed lets typing on a focused text cell open its editor with that key.
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::DoubleClicked);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setTabKeyNavigation(true);
}

void SpreadsheetGridView::setSpreadsheetModel(SpreadsheetTableModel* model) {
  model_ = model;
  setModel(model);
  // Sizes are applied once for the current columns here, then again by the connections below
  // whenever the columns change.
  header_->applySectionSizes();
  const auto resize = [this] { header_->applySectionSizes(); };
  connect(model, &QAbstractItemModel::columnsInserted, this, resize);
  connect(model, &QAbstractItemModel::columnsRemoved, this, resize);
  connect(model, &QAbstractItemModel::modelReset, this, resize);
}

QRect SpreadsheetGridView::cellRect(int row, int gridColumn) const {
  // Grid columns exclude the index and bin columns, so they are converted to model columns; the
  // index cell is model column 0 and the bin is the last.
  return visualRect(model_->index(row, SpreadsheetTableModel::modelColumn(gridColumn)));
}

QRect SpreadsheetGridView::indexCellRect(int row) const {
  return visualRect(model_->index(row, 0));
}

QRect SpreadsheetGridView::binRect(int row) const {
  return visualRect(model_->index(row, model_->columnCount() - 1));
}

void SpreadsheetGridView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // Every press is recorded, even an invalid or non-left one, so a release compares against the
  // latest press. The persistent index follows the cell if rows move.
  pressed_ = index;
  if (!model_ || !index.isValid()) {
    QTableView::mousePressEvent(event);
    return;
  }
  const Kind kind = model_->kindOf(index.column());
  const int column = SpreadsheetTableModel::gridColumn(index.column());
  if (event->button() == Qt::RightButton) {
    // Right clicks on text or bin cells are accepted and do nothing.
    if (kind == Kind::index) emit rowMenuRequested(index.row(), event->globalPosition().toPoint());
    if (kind == Kind::image) {
      // The image cell becomes current before the signal, so handlers see it selected.
      setCurrentIndex(index);
      emit imageSecondaryTapped(index.row(), column);
    }
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QTableView::mousePressEvent(event);
    return;
  }
  switch (kind) {
    case Kind::text:
      // The base handler runs first so the cell is selected before editing starts.
      QTableView::mousePressEvent(event);
      // A click puts the caret into the cell at once, as in a text field;
      // a text too long for the input is only told about.
      if (!(model_->flags(index) & Qt::ItemIsEditable))
        emit longTextTapped(index.row(), column);
      else if (state() != QAbstractItemView::EditingState)
        edit(index);
      break;
    case Kind::image:
      setCurrentIndex(index);
      event->accept();
      break;
    case Kind::index:
    case Kind::bin:
      event->accept();
      break;
  }
}

void SpreadsheetGridView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // If the pressed cell's row was removed, pressed_ turns invalid and no tap fires.
  const bool same = index.isValid() && index == QModelIndex(pressed_);
  // Cleared so a later release without a fresh press never matches.
  pressed_ = QPersistentModelIndex();
  if (!model_ || !same || event->button() != Qt::LeftButton) {
    QTableView::mouseReleaseEvent(event);
    return;
  }
  const Kind kind = model_->kindOf(index.column());
  if (kind == Kind::image) {
    // The position is relative to the cell: a release at (250,130) in a cell starting at (240,120)
    // gives (10,10).
    emit imageTapped(index.row(), SpreadsheetTableModel::gridColumn(index.column()),
                     pos - visualRect(index).topLeft());
    event->accept();
    return;
  }
  if (kind == Kind::bin) {
    emit deleteRowClicked(index.row());
    event->accept();
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

void SpreadsheetGridView::mouseMoveEvent(QMouseEvent* event) {
  std::optional<QPair<int, int>> cell;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (model_ && index.isValid() && model_->kindOf(index.column()) == Kind::image)
    cell = qMakePair(index.row(), SpreadsheetTableModel::gridColumn(index.column()));
  // Comparing optionals emits only on a change, including the move off an image cell to nullopt.
  if (cell != hovered_) {
    hovered_ = cell;
    emit imageHovered(cell);
  }
  const bool overButton = index.isValid() && model_ &&
                          (model_->kindOf(index.column()) == Kind::image ||
                           model_->kindOf(index.column()) == Kind::bin);
  // The pointing hand marks the clickable image and bin cells; every other cell gets the arrow.
  viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QTableView::mouseMoveEvent(event);
}

void SpreadsheetGridView::leaveEvent(QEvent* event) {
  // Leaving the view clears any hovered image cell, so its hover drawing ends.
  if (hovered_) {
    hovered_.reset();
    emit imageHovered(std::nullopt);
  }
  QTableView::leaveEvent(event);
}

}  // namespace vexo
