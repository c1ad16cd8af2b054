#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <tuple>

#include "controls/look/icons.h"
#include "model/spreadsheet_grid.h"
#include "view/routes.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace vexo {

class SpreadsheetCellDelegate;
class SpreadsheetGridView;
class SpreadsheetImageCells;
class SpreadsheetTableModel;

// The spreadsheet editor, pushed as a page of its own: a record's grid, kept
// in its grid file, as columns of text or image cells.
//
//   top bar   back, the title, "<n> columns • <m> rows", Add Row, Add Column,
//             Duplicate, Save (greyed and inert while busy)
//   banner    how to reach the row and column menus and the image cells
//   grid      a spinner while busy, else the grid (one table view)
//
// Opening: the columns come from the record's columns (none: "Column 1"),
// with ten empty rows; then the grid file is read, and its bytes walked on a
// worker while the spinner turns. A file that holds a grid replaces them in
// one step; a missing file leaves them (the first save creates it). A
// file that could not be read, or whose grid could not be taken in, leaves
// them too, says so, and is never overwritten by leaving: back then asks
// whether to leave without saving, as it does while the read still runs.
//
// Back waits for a save that runs, then saves the grid when it was changed
// since it was read or last saved (a file nobody edited stays as it was),
// and closes once the save succeeded; a failed save keeps the editor open
// with its error and offers to leave without saving. Images still uploading
// are asked about first. Saves are written one after another, in the order
// they were asked for; each makes the file's bytes on a worker from a copy
// of the grid as it was when the save was asked for. Closing the window and
// a forced logout save changes first too (PendingWork).
//
// Every asynchronous step holds the screen weakly: once it is gone, nothing
// more is shown or changed.
class DesktopExcelViewer : public QWidget {
  Q_OBJECT
 public:
  // What the opening read of the grid file gave.
  enum class LoadState { loading, loaded, missing, failed };

  explicit DesktopExcelViewer(routes::ExcelViewerArgs args, QWidget* parent = nullptr);
  ~DesktopExcelViewer() override;

  // The starting columns of a record's columns.
  static QList<spreadsheet::ColumnConfig> _initializeColumns(
      const QList<routes::GridColumn>& columns);

  bool isBusy() const { return busy_; }
  // Changes that no save has written yet, in a grid that was read (or
  // started afresh because the record had no file).
  bool hasUnsavedChanges() const;
  LoadState loadState() const { return loadState_; }
  const QString& title() const { return title_; }
  const QString& path() const { return path_; }
  const spreadsheet::SpreadsheetGrid& grid() const { return grid_; }
  QString countsText() const;
  SpreadsheetGridView* gridView() const { return view_; }
  SpreadsheetTableModel* tableModel() const { return model_; }
  SpreadsheetImageCells* imageCells() const { return imageCells_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* addRowButton() const { return addRow_; }
  QPushButton* addColumnButton() const { return addColumn_; }
  QPushButton* duplicateButton() const { return duplicate_; }
  QPushButton* saveButton() const { return save_; }

  // Rows and columns. The column operations ask first (a dialog); their
  // tasks end when the change is made or given up.
  void _insertRowAt(int index);
  void _removeRow(int index);
  QCoro::Task<void> _insertColumnAt(int index);
  void _removeColumn(int index);
  QCoro::Task<void> _renameColumn(int index);
  void _showRowContextMenu(int row, const QPoint& globalPos);
  void _showColumnContextMenu(int column, const QPoint& globalPos);

  // Writes the grid file; true when it was written.
  QCoro::Task<bool> _saveData();
  // "Save": as _saveData, but a file that exists and could not be read is
  // replaced only when the user says so, and a file that already holds the
  // grid as it is (nothing changed since it was read or written) is left
  // byte for byte as it is.
  QCoro::Task<void> _saveByHand();
  QCoro::Task<void> _onBackPressed();
  QCoro::Task<void> _duplicateSpreadsheet();
  // While the screen is open, a snack bar with `text` for 2 s.
  void _showSnackBar(const QString& text);

 signals:
  // Once, when the opening read of the grid file has ended, whatever it gave.
  void loadFinished();
  // A save (Save or back) has ended.
  void saveFinished(bool saved);
  // A duplicate has ended (refused, failed or done).
  void duplicateFinished();

 private:
  QCoro::Task<void> _loadExistingData();
  QWidget* buildTopBar();
  QWidget* buildBanner();
  QPushButton* _buildTopBarButton(const QColor& color, Icon icon, const QString& label);
  QMenu* buildMenu(const QString& objectName,
                   const QList<std::tuple<QString, bool, std::function<void()>>>& items);
  void setBusy(bool busy);
  void updateCounts();
  // The screen is still on its navigator's stack.
  bool isOpen() const;
  void closeScreen();
  // Waits until every save asked for so far has ended.
  QCoro::Task<void> waitForSaves();
  // What closing the window or a sign-out asks of the editor: its changes
  // saved. True when nothing is left unsaved.
  QCoro::Task<bool> finishPendingWork();

  QString title_;
  QString path_;
  spreadsheet::SpreadsheetGrid grid_;
  bool busy_ = false;
  LoadState loadState_ = LoadState::loading;
  QString lastSaveError_;
  // The grid's revision that the file holds (read or last written).
  quint64 savedRevision_ = 0;
  // Saves take turns: each waits until the ones asked for before it ended.
  struct SaveTurns;
  std::shared_ptr<SaveTurns> saveTurns_;

  SpreadsheetTableModel* model_ = nullptr;
  SpreadsheetCellDelegate* delegate_ = nullptr;
  SpreadsheetGridView* view_ = nullptr;
  SpreadsheetImageCells* imageCells_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* addRow_ = nullptr;
  QPushButton* addColumn_ = nullptr;
  QPushButton* duplicate_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace vexo
