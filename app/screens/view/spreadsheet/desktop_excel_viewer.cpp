/*
 * Runs the grid editor screen: a top bar, a hint banner, and a stacked widget that switches
 * between the grid view and a spinner. grid_ holds the data. The table model, cell delegate, grid
 * view and image cells all read it, and row and column edits go through the model. Loading starts
 * one event-loop turn after construction, reads the file through DriveProvider and parses it on a
 * worker. The resulting loadState_ decides whether saving or leaving may write the file. Saves
 * queue through the shared SaveTurns so they write in the order asked, and comparing
 * grid_.revision() with savedRevision_ tells whether anything is unsaved.
 */
#include "view/spreadsheet/desktop_excel_viewer.h"

#include <ui_engine/ui_app.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <map>

#include "controller/drive_provider.h"
#include "controller/spreadsheet_duplicate.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/home_widgets.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"
#include "model/spreadsheet_csv.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "utils/pending_work.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/duplicate_spreadsheet_dialog.h"
#include "view/spreadsheet/spreadsheet_cell_delegate.h"
#include "view/spreadsheet/spreadsheet_column_dialog.h"
#include "view/spreadsheet/spreadsheet_grid_view.h"
#include "view/spreadsheet/spreadsheet_header_view.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

namespace vexo {

using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;

namespace {

// How long, in milliseconds, each snack bar from _showSnackBar stays on screen.
constexpr int kSnackBarMs = 2000;

// A question before the editor saves or closes: two buttons, "yes" filled in
// `yesColor`. Only "yes" answers true; any other close answers no.
struct Question {
  QString objectName;
  QString title;
  QString text;
  QString noLabel;
  QString yesLabel;
  QColor yesColor;
};

QCoro::Task<bool> askQuestion(QWidget* owner, const Question& question) {
  ConfirmStyle style;
  style.look = ConfirmLook::question;
  style.confirmColor = question.yesColor;
  auto* dialog =
      new AppConfirmDialog({question.title, question.text, {}, question.yesLabel, question.noLabel},
                           Icon::info, {}, style);
  // The object name is how each question is told apart, e.g. "replaceUnreadFileDialog" or
  // "saveFailedDialog".
  dialog->setObjectName(question.objectName);
  co_return (co_await ask(owner, dialog)).toBool();
}

const QString kBannerText = QStringLiteral(
    "Right-click on row indices (#) or column headers for options. Clicking an image cell "
    "allows local uploading or linking a URL.");

// Every drive call looks the provider up in the app-wide store, so the viewer keeps no reference
// to it.
DriveProvider& drive() { return AppStores::instance().get<DriveProvider>(); }

}  // namespace

// Tickets in the order saves were asked for; the save holding `serving`
// writes, the others wait for their turn. Shared with the running saves, so
// that a save asked for before the editor went still takes its turn.
struct DesktopExcelViewer::SaveTurns {
  // Ticket handed to the next save request. When next equals serving, no save is pending. Example:
  // after three requests next is 3, and serving stays 0 while the first one writes.
  quint64 next = 0;
  quint64 serving = 0;
  // Coroutines suspended on a ticket not yet served, keyed by ticket, so advance() can find the
  // one that comes next.
  std::map<quint64, std::coroutine_handle<>> waiting;

  struct Turn {
    SaveTurns* turns;
    quint64 ticket;
    // Ready at once when the ticket is already being served, so a save asked for while nothing
    // else is queued never suspends.
    bool await_ready() const { return turns->serving == ticket; }
    // The handle stays here until advance() reaches this ticket; nothing else resumes it.
    void await_suspend(std::coroutine_handle<> handle) { turns->waiting[ticket] = handle; }
    void await_resume() const {}
  };
  Turn turnOf(quint64 ticket) { return Turn{this, ticket}; }
  // The save holding `serving` has ended: the next one goes on.
  void advance() {
    // Example: serving 0, next 3, with tickets 1 and 2 waiting. advance() makes serving 1 and
    // resumes ticket 1, while ticket 2 stays in the map.
    ++serving;
    const auto found = waiting.find(serving);
    // No coroutine has parked this ticket, so there is nothing to resume. If its holder awaits
    // later, await_ready will let it through directly.
    if (found == waiting.end()) return;
    const std::coroutine_handle<> handle = found->second;
    waiting.erase(found);
    // Resumption is queued on the event loop rather than run inside advance(). The save that just
    // ended finishes its own code first, and one save never runs nested inside another's stack.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
};

DesktopExcelViewer::DesktopExcelViewer(routes::ExcelViewerArgs args, QWidget* parent)
    : QWidget(parent),
      title_(std::move(args.title)),
      path_(std::move(args.path)),
      grid_(_initializeColumns(args.columns), 10),
      saveTurns_(std::make_shared<SaveTurns>()) {
  setObjectName(QStringLiteral("DesktopExcelViewer"));
  // The starting grid counts as saved, so a screen whose file has not been read yet reports no
  // unsaved changes.
  savedRevision_ = grid_.revision();
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, palette::white);
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTopBar());
  column->addWidget(buildBanner());

  model_ = new SpreadsheetTableModel(&grid_, this);
  delegate_ = new SpreadsheetCellDelegate(this);
  view_ = new SpreadsheetGridView(this);
  view_->setItemDelegate(delegate_);
  view_->setSpreadsheetModel(model_);

  SpreadsheetImageCells::Hooks hooks;
  // Both hooks hold a guarded pointer, so a rebuild or snack bar asked for after the viewer is
  // gone does nothing.
  QPointer<DesktopExcelViewer> self(this);
  hooks.rebuild = [self] {
    if (self) self->model_->refreshAll();
  };
  hooks.snackBar = [self](const QString& text) {
    if (self) self->_showSnackBar(text);
  };
  imageCells_ = new SpreadsheetImageCells(this, &grid_, path_, std::move(hooks));
  delegate_->setImageCells(imageCells_);
  // Image cell changes reach the model through this signal, so the view repaints the affected
  // cell.
  connect(imageCells_, &SpreadsheetImageCells::cellChanged, model_,
          &SpreadsheetTableModel::cellChanged);

  connect(view_, &SpreadsheetGridView::imageTapped, imageCells_, &SpreadsheetImageCells::tap);
  connect(view_, &SpreadsheetGridView::imageSecondaryTapped, imageCells_,
          &SpreadsheetImageCells::secondaryTap);
  connect(view_, &SpreadsheetGridView::imageHovered, this,
          [this](std::optional<QPair<int, int>> cell) {
            if (!cell) {
              imageCells_->hoverCell(std::nullopt);
              return;
            }
            // A hovered position past the current grid, for instance right after rows or columns
            // were removed, is dropped rather than passed to cellId().
            if (cell->first >= grid_.rowCount() || cell->second >= grid_.columnCount()) return;
            imageCells_->hoverCell(grid_.cellId(cell->first, cell->second));
          });
  connect(view_, &SpreadsheetGridView::rowMenuRequested, this,
          &DesktopExcelViewer::_showRowContextMenu);
  connect(view_, &SpreadsheetGridView::deleteRowClicked, this, &DesktopExcelViewer::_removeRow);
  connect(view_, &SpreadsheetGridView::longTextTapped, this, [this] {
    _showSnackBar(QStringLiteral("This cell's text is too long to edit in the grid"));
  });
  connect(view_->header(), &SpreadsheetHeaderView::columnClicked, this,
          [this](int c) { _renameColumn(c); });
  connect(view_->header(), &SpreadsheetHeaderView::columnMenuRequested, this,
          &DesktopExcelViewer::_showColumnContextMenu);

  // Index 0 is the grid view and index 1 the spinner page; setBusy() depends on this order.
  stack_ = new QStackedWidget(this);
  stack_->addWidget(view_);
  auto* busyPage = new QWidget(stack_);
  busyPage->setObjectName(QStringLiteral("gridSpinner"));
  auto* busyLayout = new QVBoxLayout(busyPage);
  busyLayout->addStretch(1);
  busyLayout->addWidget(new Spinner(40, palette::richBlack, 3.0, busyPage), 0, Qt::AlignCenter);
  busyLayout->addStretch(1);
  stack_->addWidget(busyPage);
  column->addWidget(stack_, 1);

  updateCounts();
  // Busy from the start; the read begins once the screen is built, so that
  // whoever made it can hear loadFinished().
  setBusy(true);
  // A zero-delay timer runs the load on the next event-loop turn, after the constructor and its
  // caller have returned.
  QTimer::singleShot(0, this, [this] { _loadExistingData(); });

  // The first callback tells PendingWork whether anything is left to write. The second finishes
  // that work, and answers true at once when the viewer has already been destroyed.
  PendingWork::add(
      this, [self] { return self && self->hasUnsavedChanges(); },
      [self](PendingWork::Reason) -> QCoro::Task<bool> {
        if (!self) co_return true;
        co_return co_await self->finishPendingWork();
      });
}

DesktopExcelViewer::~DesktopExcelViewer() {
  // The image cells, the view and the model read the grid: they go before it.
  delete imageCells_;
  imageCells_ = nullptr;
  // The view was reparented into the stack by addWidget, so deleting the stack also deletes the
  // view and the spinner page.
  delete stack_;
  // The model is deleted here explicitly. Children would otherwise be destroyed by the QWidget
  // base destructor, which runs only after the grid_ member is already gone.
  delete model_;
}

QList<ColumnConfig> DesktopExcelViewer::_initializeColumns(
    const QList<routes::GridColumn>& columns) {
  // An entry with empty text becomes "Column". A type of exactly "image" gives an image column,
  // and any other type gives text. An empty list yields one text column, "Column 1", so the grid
  // never starts without a column.
  QList<ColumnConfig> result;
  result.reserve(columns.size());
  for (const routes::GridColumn& entry : columns) {
    ColumnConfig config;
    config.name = entry.text.isEmpty() ? QStringLiteral("Column") : entry.text;
    config.type = entry.type == QLatin1String("image") ? ColumnType::image : ColumnType::text;
    result.append(config);
  }
  if (result.isEmpty()) result.append(ColumnConfig{QStringLiteral("Column 1"), ColumnType::text});
  return result;
}

// ---- Building ------------------------------------------------------------------------

QPushButton* DesktopExcelViewer::_buildTopBarButton(const QColor& color, Icon icon,
                                                    const QString& label) {
  auto* button = new QPushButton(label, this);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::buttonLabel());
  button->setFixedHeight(40);
  button->setIcon(icons::icon(icon, palette::white, 18));
  button->setIconSize(QSize(18, 18));
  // The hover background is color.darker(112), which is the same colour with its value divided by
  // 1.12. The disabled look is the same grey for every top-bar button.
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { border: none; background: @1; color: @white;"
                     " padding: 0 16px; border-radius: 10px; }"
                     "QPushButton:hover { background: @2; }"
                     "QPushButton:disabled { background: @gray300; color: @white; }"),
      {color, color.darker(112)}));
  return button;
}

QWidget* DesktopExcelViewer::buildTopBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("excelTopBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(palette::sheet(
      QStringLiteral("#excelTopBar { background: @white; border-bottom: 1px solid @slate200; }")));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 12, 24, 12);
  row->setSpacing(12);

  back_ = new QPushButton(bar);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setIcon(icons::icon(Icon::arrowBack, palette::slate800, 24));
  back_->setIconSize(QSize(24, 24));
  back_->setFixedSize(40, 40);
  back_->setToolTip(QStringLiteral("Back"));
  back_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 20px; }"
                     "QPushButton:hover { background: @slate100; }")));
  connect(back_, &QPushButton::clicked, this, [this] { _onBackPressed(); });
  row->addWidget(back_);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleLabel_ = home_widgets::label(title_, text_styles::dialogTitle(), palette::slate900, bar);
  titleLabel_->setObjectName(QStringLiteral("titleText"));
  texts->addWidget(titleLabel_);
  counts_ = home_widgets::label(QString(), text_styles::smallLabel(), palette::slate500, bar);
  counts_->setObjectName(QStringLiteral("countsText"));
  texts->addWidget(counts_);
  row->addLayout(texts, 1);

  addRow_ = _buildTopBarButton(palette::blue500, Icon::add, QStringLiteral("Add Row"));
  addRow_->setObjectName(QStringLiteral("addRowButton"));
  // Inserting at rowCount() appends after the last row.
  connect(addRow_, &QPushButton::clicked, this, [this] { _insertRowAt(grid_.rowCount()); });
  addColumn_ =
      _buildTopBarButton(palette::indigo500, Icon::addCircle, QStringLiteral("Add Column"));
  addColumn_->setObjectName(QStringLiteral("addColumnButton"));
  connect(addColumn_, &QPushButton::clicked, this,
          [this] { _insertColumnAt(grid_.columnCount()); });
  duplicate_ =
      _buildTopBarButton(palette::amber500, Icon::contentCopy, QStringLiteral("Duplicate"));
  duplicate_->setObjectName(QStringLiteral("duplicateButton"));
  connect(duplicate_, &QPushButton::clicked, this, [this] { _duplicateSpreadsheet(); });
  save_ = _buildTopBarButton(palette::green600, Icon::save, QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("saveButton"));
  connect(save_, &QPushButton::clicked, this, [this] {
    // The click is ignored while loading, saving or duplicating. The other top-bar buttons stay
    // enabled during those.
    if (!busy_) _saveByHand();
  });
  for (QPushButton* button : {addRow_, addColumn_, duplicate_, save_})
    row->addWidget(button, 0, Qt::AlignVCenter);
  return bar;
}

QWidget* DesktopExcelViewer::buildBanner() {
  auto* banner = new QWidget(this);
  banner->setObjectName(QStringLiteral("excelBanner"));
  banner->setAttribute(Qt::WA_StyledBackground);
  banner->setStyleSheet(palette::sheet(QStringLiteral(
      "#excelBanner { background: @indigo50; border-bottom: 1px solid @slate200; }")));
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(24, 10, 24, 10);
  row->setSpacing(10);
  row->addWidget(new IconView(Icon::info, 18, palette::indigo600, banner));
  QLabel* text =
      home_widgets::label(kBannerText, text_styles::smallLabel(), palette::slate700, banner);
  text->setObjectName(QStringLiteral("bannerText"));
  text->setWordWrap(true);
  row->addWidget(text, 1);
  return banner;
}

QString DesktopExcelViewer::countsText() const { return counts_->text(); }

void DesktopExcelViewer::updateCounts() {
  // The model does not touch this label, so every change to the row or column count must be
  // followed by updateCounts().
  counts_->setText(
      count_text::of(grid_.columnCount(), QStringLiteral("column"), QStringLiteral("columns")) +
      QStringLiteral(" • ") +
      count_text::of(grid_.rowCount(), QStringLiteral("row"), QStringLiteral("rows")));
}

void DesktopExcelViewer::setBusy(bool busy) {
  // busy_ gates manual saves. Only the save button is disabled, and the stack shows the spinner in
  // place of the grid.
  busy_ = busy;
  save_->setEnabled(!busy);
  stack_->setCurrentIndex(busy ? 1 : 0);
}

bool DesktopExcelViewer::isOpen() const {
  ui::Navigator* navigator = ui::Navigator::of(this);
  // True only while a Navigator is found and still holds a route for this screen. Toasts and snack
  // bars use this check so they are skipped once the screen has been popped.
  return navigator && navigator->routeOf(this);
}

void DesktopExcelViewer::closeScreen() {
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

void DesktopExcelViewer::_showSnackBar(const QString& text) {
  if (isOpen()) messages::snackBar(this, text, {}, kSnackBarMs);
}

// ---- Loading and saving -----------------------------------------------------------------

QCoro::Task<void> DesktopExcelViewer::_loadExistingData() {
  QPointer<DesktopExcelViewer> self(this);
  setBusy(true);
  const QString file = spreadsheet_csv::gridFilePath(path_);
  DriveProvider::GridFileRead read;
  try {
    // A thrown read error is turned into the failed outcome with its description, so the switch
    // below handles it like a reported failure.
    read = co_await drive().readGridFile(file);
  } catch (const std::exception& e) {
    read.outcome = DriveProvider::GridFileRead::Outcome::failed;
    read.error = describeFailure(e);
  }
  // Checked after every await: the screen may have been destroyed while the read ran.
  if (!self) co_return;
  switch (read.outcome) {
    case DriveProvider::GridFileRead::Outcome::text: {
      // The bytes are walked on a worker; the grid then takes the result in
      // one step, while the spinner keeps turning (and the file counts as
      // still being read).
      auto parsed = std::make_shared<std::optional<spreadsheet::SpreadsheetGrid>>();
      // The result slot is shared, so the worker writes into storage that outlives this frame even
      // if the viewer is destroyed. The bytes are moved into the job, not copied.
      std::function<void()> job = [parsed, bytes = std::move(read.bytes)] {
        *parsed = spreadsheet::SpreadsheetGrid::read(bytes);
      };
      QString error;
      try {
        co_await onWorker(std::move(job));
      } catch (const std::exception& e) {
        error = describeFailure(e);
      }
      if (!self) co_return;
      if (error.isEmpty()) {
        // A successful parse marks the file as loaded, even when it held no record and the
        // starting grid stays.
        loadState_ = LoadState::loaded;
        // A file without a record leaves the starting grid.
        if (*parsed) {
          grid_.take(std::move(**parsed));
          // After take() replaces the grid's contents, resetFromGrid() makes the model read
          // everything again, so the view does not keep stale rows.
          model_->resetFromGrid();
        }
      } else {
        // The grid shown is not the file's (it may not even fit in memory):
        // the file is never written back from it.
        loadState_ = LoadState::failed;
        read.error = error;
        log(QStringLiteral("Error loading CSV: ") + read.error);
        if (isOpen())
          messages::toast(this,
                          QStringLiteral("The spreadsheet's file could not be read: ") + read.error,
                          messages::ToastKind::error);
      }
      break;
    }
    case DriveProvider::GridFileRead::Outcome::missing:
      // There is no file yet. The starting grid is kept and counts as savable, so saving or
      // leaving with changes writes a new file.
      loadState_ = LoadState::missing;
      break;
    case DriveProvider::GridFileRead::Outcome::failed:
      loadState_ = LoadState::failed;
      log(QStringLiteral("Error loading CSV: ") + read.error);
      // The grid shown is not the file's: say so, once.
      if (isOpen())
        messages::toast(this,
                        QStringLiteral("The spreadsheet's file could not be read: ") + read.error,
                        messages::ToastKind::error);
      break;
  }
  // The file holds what is shown now: only later changes need a save.
  savedRevision_ = grid_.revision();
  updateCounts();
  setBusy(false);
  // Emitted only after busy is cleared, so listeners see a ready screen. It fires on every outcome
  // in which the viewer survived the awaits.
  emit loadFinished();
}

bool DesktopExcelViewer::hasUnsavedChanges() const {
  // Example: while loading, or after a failed read, this is always false. Neither PendingWork nor
  // the back button then saves on its own; only _saveByHand can write over an unread file, and it
  // asks first.
  return (loadState_ == LoadState::loaded || loadState_ == LoadState::missing) &&
         grid_.revision() != savedRevision_;
}

QCoro::Task<bool> DesktopExcelViewer::_saveData() {
  QPointer<DesktopExcelViewer> self(this);
  const std::shared_ptr<SaveTurns> turns = saveTurns_;
  // The ticket is drawn before any suspension, so the ticket order matches the order in which
  // saves were asked for.
  const quint64 ticket = turns->next++;
  // The screen stays busy for the whole wait and the write, not only for the write.
  setBusy(true);
  // The grid as it is when the save is asked for; an earlier save that
  // still runs is written first.
  const QString file = spreadsheet_csv::gridFilePath(path_);
  const quint64 revision = grid_.revision();
  // The file's bytes are made on a worker, piece by piece as they are
  // written, from a copy of the grid as it is now (the copy shares its
  // rows), so that later edits do not reach this save.
  DriveProvider::GridFileProducer produce =
      [grid = grid_](const std::function<void(QByteArrayView)>& put) { grid.writeCsv(put); };
  // Suspends until every earlier ticket has called advance().
  co_await turns->turnOf(ticket);
  bool saved = true;
  QString error;
  try {
    co_await drive().writeGridFile(file, std::move(produce));
  } catch (const std::exception& e) {
    saved = false;
    error = describeFailure(e);
  }
  // Called before the self check and whether or not the write failed. A failed save, or one whose
  // viewer is gone, never holds up later saves; turns is kept alive by its own shared pointer.
  turns->advance();
  if (!self) co_return saved;
  lastSaveError_ = error;
  if (saved) {
    // The file now holds this grid, whatever the opening read gave.
    loadState_ = LoadState::loaded;
    // The revision taken when the save was asked for is recorded, not the current one. Example:
    // asked at revision 5, then edited up to 7 during the write: savedRevision_ becomes 5, and
    // since 7 differs from 5 the later edits still count as unsaved.
    savedRevision_ = revision;
  }
  if (isOpen()) {
    if (saved)
      messages::toast(this, QStringLiteral("Data saved successfully"));
    else
      messages::toast(this, QStringLiteral("Error saving data: ") + error,
                      messages::ToastKind::error);
  }
  // Busy while any save asked for is still to end.
  setBusy(turns->serving != turns->next);
  // Emitted with the result even when the screen is closed. Only the toast depends on isOpen().
  emit saveFinished(saved);
  co_return saved;
}

QCoro::Task<void> DesktopExcelViewer::waitForSaves() {
  QPointer<DesktopExcelViewer> self(this);
  const std::shared_ptr<SaveTurns> turns = saveTurns_;
  // With no save queued there is nothing to wait for, and no ticket is drawn.
  if (turns->serving == turns->next) co_return;
  // A turn of its own after the last save asked for: it comes when that
  // one has ended.
  const quint64 ticket = turns->next++;
  // This ticket writes nothing. It only marks the point after every save asked so far.
  co_await turns->turnOf(ticket);
  // The turn is passed on at once, so a save asked for after this wait is not blocked by it.
  turns->advance();
  if (self) setBusy(turns->serving != turns->next);
}

QCoro::Task<bool> DesktopExcelViewer::finishPendingWork() {
  QPointer<DesktopExcelViewer> self(this);
  // Waiting first lets the queued saves record their revisions, so the check below counts only the
  // edits they did not cover.
  co_await waitForSaves();
  if (!self) co_return true;
  if (!hasUnsavedChanges()) co_return true;
  const bool saved = co_await _saveData();
  // Returns the new save's result. A false result tells PendingWork the work did not finish.
  co_return saved;
}

QCoro::Task<void> DesktopExcelViewer::_saveByHand() {
  QPointer<DesktopExcelViewer> self(this);
  if (loadState_ == LoadState::failed) {
    // The file exists but could not be read: replacing it is the user's call.
    Question question;
    question.objectName = QStringLiteral("replaceUnreadFileDialog");
    question.title = QStringLiteral("Replace the file?");
    question.text = QStringLiteral(
        "This spreadsheet's file could not be read, so the grid shown is not its content. "
        "Saving replaces the file with this grid.");
    question.noLabel = QStringLiteral("Cancel");
    question.yesLabel = QStringLiteral("Replace");
    question.yesColor = palette::red600;
    const bool replace = co_await askQuestion(this, question);
    // busy_ is checked again because a load, save or duplicate may have started while the question
    // was open.
    if (!self || !replace || busy_) co_return;
  }
  // Skipped only when nothing is queued either. With a save still pending, the request queues
  // behind it through _saveData instead.
  if (loadState_ == LoadState::loaded && !hasUnsavedChanges() &&
      saveTurns_->serving == saveTurns_->next) {
    // The file holds this grid already: it stays byte for byte as it is
    // (a file another program wrote keeps its own layout).
    if (isOpen()) messages::toast(this, QStringLiteral("Data saved successfully"));
    emit saveFinished(true);
    co_return;
  }
  // A missing file, or a loaded one with changes, is written without asking.
  co_await _saveData();
}

QCoro::Task<void> DesktopExcelViewer::_onBackPressed() {
  QPointer<DesktopExcelViewer> self(this);
  // Order of checks: uploads still running, then a file that was not read, then waiting for saves,
  // then writing. Each question that is declined ends the handler with the screen left open.
  if (imageCells_->anyUploading()) {
    Question question;
    question.objectName = QStringLiteral("uploadInProgressDialog");
    question.title = QStringLiteral("Upload in Progress");
    question.text =
        QStringLiteral("Some images are still uploading. Do you want to save and exit anyway?");
    question.noLabel = QStringLiteral("Cancel");
    question.yesLabel = QStringLiteral("Save & Exit");
    question.yesColor = palette::richBlack;
    const bool goOn = co_await askQuestion(this, question);
    if (!self || !goOn) co_return;
  }

  // The file was not read (yet): the starting grid must not replace it.
  if (loadState_ == LoadState::loading || loadState_ == LoadState::failed) {
    Question question;
    question.objectName = QStringLiteral("leaveWithoutSavingDialog");
    question.title = QStringLiteral("Leave without saving?");
    question.text = loadState_ == LoadState::loading
                        ? QStringLiteral(
                              "This spreadsheet's file is still loading. Leaving now will not "
                              "save anything and will not change the file.")
                        : QStringLiteral(
                              "This spreadsheet's file could not be read, so the grid shown is "
                              "not its content. Leaving now will not save anything and will not "
                              "change the file.");
    question.noLabel = QStringLiteral("Stay");
    question.yesLabel = QStringLiteral("Leave without saving");
    question.yesColor = palette::red600;
    const bool leave = co_await askQuestion(this, question);
    if (self && leave) closeScreen();
    co_return;
  }

  // Saves already queued are waited for first, so their recorded revisions count before deciding
  // whether to write again.
  co_await waitForSaves();
  if (!self) co_return;
  if (!hasUnsavedChanges()) {
    // Nothing to write: the file stays byte for byte as it is.
    closeScreen();
    co_return;
  }
  const bool saved = co_await _saveData();
  if (!self) co_return;
  if (saved) {
    closeScreen();
    co_return;
  }
  // Reached only when the save failed and the viewer is still alive. lastSaveError_ holds the
  // error text that _saveData just stored.
  Question question;
  question.objectName = QStringLiteral("saveFailedDialog");
  question.title = QStringLiteral("Could not save");
  question.text = QStringLiteral("Error saving data: ") + lastSaveError_ +
                  QStringLiteral("\n\nStay to try again, or leave without saving your changes.");
  question.noLabel = QStringLiteral("Stay");
  question.yesLabel = QStringLiteral("Leave without saving");
  question.yesColor = palette::red600;
  const bool leave = co_await askQuestion(this, question);
  if (self && leave) closeScreen();
}

// ---- Duplicate -------------------------------------------------------------------------

QCoro::Task<void> DesktopExcelViewer::_duplicateSpreadsheet() {
  QPointer<DesktopExcelViewer> self(this);
  if (imageCells_->anyUploading()) {
    _showSnackBar(QStringLiteral("Please wait for image uploads to finish before duplicating"));
    // duplicateFinished is emitted on every way out while the viewer lives, including a refusal
    // and a closed dialog.
    emit duplicateFinished();
    co_return;
  }
  const std::optional<spreadsheet_duplicate::Config> config =
      co_await DuplicateSpreadsheetDialog::ask(this, title_);
  if (!self) co_return;
  // A cancelled dialog, or a screen popped while the dialog was open, ends without duplicating.
  if (!config || !isOpen()) {
    emit duplicateFinished();
    co_return;
  }
  setBusy(true);
  // A copy is made, so edits made during the duplicate do not reach it.
  spreadsheet::SpreadsheetGrid snapshot = grid_;
  const spreadsheet_duplicate::Outcome outcome =
      co_await spreadsheet_duplicate::duplicate(*config, std::move(snapshot));
  if (!self) co_return;
  if (isOpen()) {
    messages::toast(this, outcome.message,
                    outcome.kind == spreadsheet_duplicate::Outcome::Kind::done
                        ? messages::ToastKind::success
                        : messages::ToastKind::error);
  }
  setBusy(false);
  emit duplicateFinished();
}

// ---- Rows and columns ----------------------------------------------------------------------

void DesktopExcelViewer::_insertRowAt(int index) {
  // Clamping keeps the index inside the grid. Example: with 4 rows, −1 becomes 0 and 9 becomes 4,
  // which appends.
  model_->insertGridRow(std::clamp(index, 0, grid_.rowCount()));
  updateCounts();
}

void DesktopExcelViewer::_removeRow(int index) {
  // This comes before the bounds check: with one row left, any delete request shows the snack bar,
  // even for an index out of range.
  if (grid_.rowCount() < 2) {
    _showSnackBar(QStringLiteral("At least one row is required"));
    return;
  }
  if (index < 0 || index >= grid_.rowCount()) return;
  model_->removeGridRow(index);
  updateCounts();
}

QCoro::Task<void> DesktopExcelViewer::_insertColumnAt(int index) {
  QPointer<DesktopExcelViewer> self(this);
  const std::optional<ColumnConfig> config = co_await SpreadsheetColumnDialog::showAdd(this);
  if (!self || !config) co_return;
  // The clamp reads the column count after the dialog has closed, since the grid may have changed
  // while it was open.
  model_->insertGridColumn(std::clamp(index, 0, grid_.columnCount()), *config);
  updateCounts();
}

void DesktopExcelViewer::_removeColumn(int index) {
  if (grid_.columnCount() < 2) {
    _showSnackBar(QStringLiteral("At least one column is required"));
    return;
  }
  if (index < 0 || index >= grid_.columnCount()) return;
  model_->removeGridColumn(index);
  updateCounts();
}

QCoro::Task<void> DesktopExcelViewer::_renameColumn(int index) {
  QPointer<DesktopExcelViewer> self(this);
  if (index < 0 || index >= grid_.columnCount()) co_return;
  // The column is found again by identity: the grid may have been read
  // meanwhile.
  const spreadsheet::ColumnId id = grid_.columnId(index);
  const ColumnConfig current = grid_.column(index);
  const std::optional<ColumnConfig> config =
      co_await SpreadsheetColumnDialog::showEdit(this, current);
  if (!self || !config) co_return;
  // The column was deleted while the dialog was open, so the edit is dropped.
  const std::optional<int> now = grid_.columnIndex(id);
  if (!now) co_return;
  model_->setGridColumn(*now, *config);
}

QMenu* DesktopExcelViewer::buildMenu(
    const QString& objectName,
    const QList<std::tuple<QString, bool, std::function<void()>>>& items) {
  auto* menu = new QMenu(this);
  menu->setObjectName(objectName);
  // Deleted when it closes, so each right-click builds a new menu and none pile up.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(palette::sheet(QStringLiteral(
      "QMenu { background: @white; border: 1px solid @slate200; border-radius: 8px; padding: "
      "6px 0; }")));
  // Each item is a flat push button placed in the menu through a QWidgetAction. Destructive items
  // get red text, and all others dark text.
  for (const auto& [label, destructive, run] : items) {
    auto* item = new QPushButton(label, menu);
    item->setObjectName(QStringLiteral("menuItem"));
    item->setFont(text_styles::fieldText());
    item->setCursor(Qt::PointingHandCursor);
    item->setMinimumWidth(200);
    item->setFixedHeight(36);
    item->setStyleSheet(
        palette::sheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                      " text-align: left; padding: 0 16px; color: @1; }"
                                      "QPushButton:hover { background: @slate100; }"),
                       {destructive ? palette::red600 : palette::slate800}));
    auto* action = new QWidgetAction(menu);
    action->setText(label);
    action->setDefaultWidget(item);
    menu->addAction(action);
    // Guarded because the menu deletes itself on close and may be gone before the click handler
    // runs.
    QPointer<QMenu> guard(menu);
    // The item runs once the menu has closed and given the keyboard back,
    // so that a dialog it opens keeps the focus it takes.
    connect(item, &QPushButton::clicked, this, [this, guard, run] {
      if (guard) guard->close();
      QTimer::singleShot(0, this, run);
    });
  }
  return menu;
}

void DesktopExcelViewer::_showRowContextMenu(int row, const QPoint& globalPos) {
  QPointer<DesktopExcelViewer> self(this);
  QMenu* menu =
      buildMenu(QStringLiteral("rowMenu"), {{QStringLiteral("Insert Row Above"), false,
                                             [self, row] {
                                               if (self) self->_insertRowAt(row);
                                             }},
                                            {QStringLiteral("Insert Row Below"), false,
                                             [self, row] {
                                               if (self) self->_insertRowAt(row + 1);
                                             }},
                                            {QStringLiteral("Delete Row"), true, [self, row] {
                                               if (self) self->_removeRow(row);
                                             }}});
  menu->popup(globalPos);
}

void DesktopExcelViewer::_showColumnContextMenu(int column, const QPoint& globalPos) {
  QPointer<DesktopExcelViewer> self(this);
  // Edit opens the column dialog through _renameColumn(). Insert Left passes the column and Insert
  // Right passes column + 1, both clamped after the add dialog closes.
  QMenu* menu = buildMenu(QStringLiteral("columnMenu"),
                          {{QStringLiteral("Edit Column"), false,
                            [self, column] {
                              if (self) self->_renameColumn(column);
                            }},
                           {QStringLiteral("Insert Column Left"), false,
                            [self, column] {
                              if (self) self->_insertColumnAt(column);
                            }},
                           {QStringLiteral("Insert Column Right"), false,
                            [self, column] {
                              if (self) self->_insertColumnAt(column + 1);
                            }},
                           {QStringLiteral("Delete Column"), true, [self, column] {
                              if (self) self->_removeColumn(column);
                            }}});
  menu->popup(globalPos);
}

}  // namespace vexo
