/*
 * Shows the sub-folders of the drive's current folder and keeps the page in step with
 * DriveProvider. The constructor stacks a header, a selection bar, a progress card and a body with
 * three pages (shimmer, empty state, lazy grid), then connects the drive's changed signal to
 * refresh. refresh picks the body page and resizes or rebinds the grid, and the grid calls
 * bindCard for each card it shows. Selection and download state live on the page and reach the bar
 * and the cards through refreshSelection and grid_->refresh. Actions are coroutines guarded by
 * QPointer, since the page may be destroyed while a dialog or download is awaited, and most end by
 * asking the drive to list the folder again.
 */
#include "view/browser/desktop_patients_details_folder.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/create_folder.h"
#include "controls/drive_file_dialogs.h"
#include "services/platform/file_dialogs.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/browser/browser_parts.h"
#include "view/browser/compact_folder_grid_card.h"
#include "view/browser/hover_icon_button.h"
#include "view/browser/modern_button.h"
#include "view/browser/modern_delete_dialog.h"
#include "view/browser/selection_button.h"
#include "view/home/offline/lazy_grid.h"
#include "view/home/offline/offline_widgets.h"
#include "view/look/messages.h"

namespace vexo {
namespace {

// Grid layout: columns, card height and gap in pixels. kSnackMs keeps each snack bar up for 4 s.
constexpr int kColumns = 4;
constexpr int kCardHeight = 110;
constexpr int kSpacing = 16;
constexpr int kSnackMs = 4000;

// Indexes into body_, in the order the constructor adds the pages; refresh and contentState depend
// on that order.
enum Body { loadingPage = 0, emptyPage = 1, gridPage = 2 };

// The drive's folder list, or an empty list when the drive has none, so callers never deal with a
// missing list.
QList<StorageFolder> listed(const DriveProvider& drive) {
  return drive.folders().value_or(QList<StorageFolder>());
}

}  // namespace

DesktopPatientsDetailsFolder::DesktopPatientsDetailsFolder(QWidget* parent)
    : DesktopPatientsDetailsFolder(AppStores::instance().get<DriveProvider>(), parent) {}

DesktopPatientsDetailsFolder::DesktopPatientsDetailsFolder(DriveProvider& drive, QWidget* parent)
    : QWidget(parent), drive_(drive) {
  setObjectName(QStringLiteral("DesktopPatientsDetailsFolder"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  outer->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(16);
  column->addWidget(_buildHeader());
  _buildSelectionBar();
  column->addWidget(selectionBar_);
  _buildDownloadProgress();
  column->addWidget(progress_);

  body_ = new QStackedWidget(content_);
  // Index 0 (loadingPage): placeholder rows shown while the drive loads.
  body_->addWidget(new ShimmerRows(6, 80, body_));
  empty_ = new BrowserEmptyState(body_);
  empty_->setContent(Icon::folderOff, QStringLiteral("No Folders Found"),
                     QStringLiteral("Create a new folder to get started"));
  body_->addWidget(empty_);
  _buildFolderList();
  body_->addWidget(grid_);
  column->addWidget(body_, 1);

  // Any change on the drive re-reads the title, the body page and the grid. The call below sets
  // them before the page is first shown.
  connect(&drive_, &DriveProvider::changed, this, &DesktopPatientsDetailsFolder::refresh);
  refresh();
}

DesktopPatientsDetailsFolder::~DesktopPatientsDetailsFolder() = default;

void DesktopPatientsDetailsFolder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // opened_ makes the fade-in and the first listing happen once per page object, not on every
  // show.
  if (opened_) return;
  opened_ = true;
  browser_parts::fadeIn(content_, 400);
  // The listing starts after the first frame, not waited for.
  QPointer<DesktopPatientsDetailsFolder> self(this);
  // The guard skips the listing if the page is gone by the time the event loop runs the timer.
  QTimer::singleShot(0, this, [self] {
    if (self) self->reload();
  });
}

// ---- Building -------------------------------------------------------------------------

QWidget* DesktopPatientsDetailsFolder::_buildHeader() {
  // Button callbacks hold a QPointer, so a click that arrives after the page is gone does nothing.
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* back = new HoverIconButton(
      BrowserLook::folders, Icon::arrowBackCached,
      [self] {
        if (self) self->_goBack();
      },
      QStringLiteral("Go Back"));
  auto* newFolder =
      new ModernButton(BrowserLook::folders, Icon::folderAdd, QStringLiteral("New Folder"), [self] {
        if (self) self->_createFolder();
      });
  return browser_parts::header(content_, back, QStringLiteral("Patient Folder"), drive_.fileName(),
                               {newFolder}, &title_);
}

void DesktopPatientsDetailsFolder::_buildSelectionBar() {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  selectionBar_ = new BrowserSelectionBar(content_);
  selectionBar_->addButton(
      new SelectionButton(BrowserLook::folders, Icon::download, QStringLiteral("Download"), [self] {
        if (self) self->_downloadSelected();
      }));
  selectAllButton_ = new SelectionButton(BrowserLook::folders, Icon::selectAll,
                                         QStringLiteral("Select All"), [self] {
                                           if (self) self->_selectAll();
                                         });
  selectionBar_->addButton(selectAllButton_);
  selectionBar_->addButton(new SelectionButton(
      BrowserLook::folders, Icon::closeSmall, QStringLiteral("Cancel"),
      [self] {
        if (self) self->_clearSelection();
      },
      true));
}

void DesktopPatientsDetailsFolder::_buildDownloadProgress() {
  progress_ = new DownloadProgressCard(content_);
}

void DesktopPatientsDetailsFolder::_buildFolderList() {
  // The grid creates cards itself and binds them by index through bindCard, so one card can show
  // different folders over time.
  grid_ = new LazyGrid(
      kColumns, kCardHeight, kSpacing,
      [](QWidget* parent) -> QWidget* { return new CompactFolderGridCard(parent); },
      [this](QWidget* card, int index) { bindCard(card, index); }, body_);
  grid_->setObjectName(QStringLiteral("folderGrid"));
}

void DesktopPatientsDetailsFolder::bindCard(QWidget* card, int index) {
  // The list is read fresh for each bind. An index outside it, such as a grid count behind the
  // drive, leaves the card unchanged.
  const QList<StorageFolder> folders = listed(drive_);
  if (index < 0 || index >= folders.size()) return;
  const StorageFolder folder = folders.at(index);
  QPointer<DesktopPatientsDetailsFolder> self(this);
  CompactFolderGridCard::Fields fields;
  fields.folder = folder;
  fields.isSelected = _selectedPaths.contains(folder.path);
  fields.isSelectionMode = _isSelectionMode;
  // Each callback captures a copy of folder, so it acts on the folder bound now even if the list
  // changes. In selection mode a tap toggles the folder; otherwise it opens it.
  fields.onTap = [self, folder] {
    if (!self) return;
    if (self->_isSelectionMode)
      self->_toggleSelection(folder.path);
    else
      self->_openFolder(folder);
  };
  // A long press always toggles, which is how selection mode starts when nothing is selected.
  fields.onLongPress = [self, folder] {
    if (self) self->_toggleSelection(folder.path);
  };
  fields.onEdit = [self, folder] {
    if (self) self->_renameFolder(folder);
  };
  fields.onDelete = [self, folder] {
    if (self) self->_deleteFolder(folder);
  };
  static_cast<CompactFolderGridCard*>(card)->setFields(std::move(fields));
}

// ---- What is shown ----------------------------------------------------------------------

void DesktopPatientsDetailsFolder::refresh() {
  title_->setText(drive_.fileName());
  const QList<StorageFolder> folders = listed(drive_);
  // Loading takes precedence: a loading drive shows the shimmer even when folders are already
  // listed.
  if (drive_.isLoading()) {
    body_->setCurrentIndex(loadingPage);
  } else if (!folders.isEmpty()) {
    body_->setCurrentIndex(gridPage);
  } else {
    body_->setCurrentIndex(emptyPage);
  }
  // Only a changed count resizes the grid. With the same count, for example after a rename, the
  // cards in view are rebound through refresh.
  if (grid_->count() != folders.size())
    grid_->setCount(int(folders.size()));
  else
    grid_->refresh();
  refreshSelection();
}

void DesktopPatientsDetailsFolder::refreshSelection() {
  selectionBar_->setVisible(_isSelectionMode);
  selectionBar_->setCount(int(_selectedPaths.size()));
  // The label compares counts only. With 3 folders and 3 selected paths it reads "Deselect All";
  // with no folders and nothing selected, 0 equals 0 and it also reads "Deselect All".
  selectAllButton_->setLabel(_selectedPaths.size() == listed(drive_).size()
                                 ? QStringLiteral("Deselect All")
                                 : QStringLiteral("Select All"));
  progress_->setVisible(_isDownloading);
  // The percentage truncates: progress 0.666 shows "Downloading... 66%".
  progress_->setProgress(QStringLiteral("Downloading... %1%").arg(int(_downloadProgress * 100)),
                         _downloadProgress);
}

QString DesktopPatientsDetailsFolder::contentState() const {
  switch (body_->currentIndex()) {
    case loadingPage:
      return QStringLiteral("loading");
    case emptyPage:
      return QStringLiteral("empty");
    default:
      return QStringLiteral("grid");
  }
}

CompactFolderGridCard* DesktopPatientsDetailsFolder::cardAt(int index) const {
  return static_cast<CompactFolderGridCard*>(grid_->cardAt(index));
}

QString DesktopPatientsDetailsFolder::titleText() const { return title_->text(); }

void DesktopPatientsDetailsFolder::_showSnackBar(const QString& text, bool isSuccess) {
  messages::statusSnackBar(this, text,
                           isSuccess ? messages::SnackKind::success : messages::SnackKind::failure,
                           kSnackMs);
}

// ---- Selection --------------------------------------------------------------------------

void DesktopPatientsDetailsFolder::_toggleSelection(const QString& path) {
  // removeAll also drops duplicates. Removing the last path leaves selection mode, and adding any
  // path enters it.
  if (_selectedPaths.contains(path)) {
    _selectedPaths.removeAll(path);
    if (_selectedPaths.isEmpty()) _isSelectionMode = false;
  } else {
    _selectedPaths.append(path);
    _isSelectionMode = true;
  }
  // Both the bar and the cards in view are updated, so the checked look follows the new selection.
  refreshSelection();
  grid_->refresh();
}

void DesktopPatientsDetailsFolder::_selectAll() {
  const QList<StorageFolder> folders = listed(drive_);
  // Works as a toggle: when the counts already match, the selection is cleared instead.
  if (_selectedPaths.size() == folders.size()) {
    _clearSelection();
    return;
  }
  _selectedPaths.clear();
  for (const StorageFolder& folder : folders) _selectedPaths.append(folder.path);
  _isSelectionMode = true;
  refreshSelection();
  grid_->refresh();
}

void DesktopPatientsDetailsFolder::_clearSelection() {
  _selectedPaths.clear();
  _isSelectionMode = false;
  refreshSelection();
  grid_->refresh();
}

// ---- Actions ------------------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsDetailsFolder::reload() {
  co_await drive_.folderInPatientsDesktop(drive_.fileId());
}

QCoro::Task<void> DesktopPatientsDetailsFolder::showDrivePanel(QWidget* dialog) {
  co_await offline_ui::showDialog(this, dialog, false);
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_createFolder() {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* dialog = new CreateFolder(drive_, QStringLiteral("Create New Folder"), FolderType::Create,
                                  drive_.fileId(), drive_.fileName());
  // The dialog creates the folder and tells how it went; closed either way,
  // the list is read again.
  co_await showDrivePanel(dialog);
  // The list is read again whether the dialog created a folder or was cancelled, but only if the
  // page still exists after the wait.
  if (self) co_await self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_renameFolder(StorageFolder folder) {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* dialog = new CreateFolder(drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                                  folder.path, folder.name);
  co_await showDrivePanel(dialog);
  if (self) co_await self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_deleteFolder(StorageFolder folder) {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  const std::optional<bool> sure =
      co_await ModernDeleteDialog::open(this, ModernDeleteDialog::forFolder(folder.name));
  // sure != true covers both a "no" and a dialog closed without an answer (nullopt).
  if (!self || sure != true) co_return;
  // The drive's own confirmation asks once more and deletes the tree.
  AppConfirmDialog* confirm = DeleteFolder::make(drive_, folder.name, folder.path, folder.name);
  const ConfirmOutcome outcome = co_await browser_parts::confirmWithDrive(this, confirm);
  // A cancel at the second step ends silently. A delete that went through or failed gets its own
  // snack bar, followed by a reload.
  if (!self || outcome.kind == ConfirmOutcome::Kind::cancelled) co_return;
  if (outcome.kind == ConfirmOutcome::Kind::done)
    _showSnackBar(QStringLiteral("Folder deleted successfully"));
  else
    _showSnackBar(QStringLiteral("Delete failed: ") + outcome.message, false);
  co_await reload();
}

void DesktopPatientsDetailsFolder::_openFolder(const StorageFolder& folder) {
  // Switches the drive to page 12 for this sub-folder, identified by its path and name.
  drive_.updatePage(12, folder.path, folder.name);
}

void DesktopPatientsDetailsFolder::_goBack() {
  const QString id = drive_.fileId();
  const QString name = drive_.fileName();
  // Goes to page 1 with the current folder's id and name, then asks the drive to load that
  // folder's files.
  drive_.updatePage(1, id, name);
  drive_.updateFolderFiles(id, name);
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_downloadSelected() {
  // Ignored when nothing is selected or a run is already going, so two runs never overlap.
  if (_selectedPaths.isEmpty() || _isDownloading) co_return;
  QPointer<DesktopPatientsDetailsFolder> self(this);
  // The drive is guarded as well, because the awaits below give it time to go away.
  QPointer<DriveProvider> drive(&drive_);
  std::optional<QString> target;
  try {
    target = co_await FileDialogs::getDirectoryPath(
        QStringLiteral("Choose where to download the folders"));
  } catch (const std::exception& e) {
    // If the directory dialog itself fails, the failure is logged and shown, and nothing is
    // downloaded.
    log(QStringLiteral("❌ Folder download: no folder dialog: ") + describeFailure(e));
    if (self) _showSnackBar(QStringLiteral("Download failed: ") + describeFailure(e), false);
    co_return;
  }
  // No folder chosen: nothing happens.
  if (!self || !drive || !target) co_return;

  // A snapshot of the selection, so selection changes during the run do not change what is
  // downloaded.
  const QStringList paths = _selectedPaths;
  QStringList names;
  const QList<StorageFolder> folders = listed(drive_);
  for (const QString& path : paths) {
    // The fallback name is the last path segment, for example "a/b/Scans" gives "Scans". It is
    // replaced by the listed folder's name when that folder is found.
    QString name = path.section(QLatin1Char('/'), -1);
    for (const StorageFolder& folder : folders)
      if (folder.path == path) name = folder.name;
    names.append(name);
  }
  // Set before the loop, so refreshSelection shows the progress card at 0%.
  _isDownloading = true;
  _downloadProgress = 0.0;
  refreshSelection();

  BatchOutcome outcome;
  outcome.total = int(paths.size());
  QStringList failedPaths;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    try {
      // Folders are downloaded one at a time into the same chosen directory. A throw records that
      // folder as failed and the loop moves on.
      co_await drive->downloadFolderTree(paths.at(i), *target);
      ++outcome.done;
    } catch (const std::exception& e) {
      outcome.failures.append(
          QStringLiteral("%1 (%2)").arg(names.at(i), browser_parts::failureReason(e)));
      failedPaths.append(paths.at(i));
    }
    // The page went away: the rest of the run goes with it.
    if (!self || !drive) co_return;
    // Progress counts attempts, not successes. With 3 paths it reads 1/3, 2/3 and then 1.0.
    _downloadProgress = double(i + 1) / double(paths.size());
    refreshSelection();
  }
  _isDownloading = false;
  // Everything went through: the snack bar gives the total and the selection is cleared.
  if (!outcome.failed()) {
    _showSnackBar(QStringLiteral("Downloaded %1 items successfully").arg(outcome.total));
    _clearSelection();
    co_return;
  }
  _showSnackBar(outcome.failureText(QStringLiteral("Downloaded"), QStringLiteral("items")), false);
  // What failed stays selected, ready for another try.
  _selectedPaths = failedPaths;
  _isSelectionMode = true;
  refreshSelection();
  grid_->refresh();
}

}  // namespace vexo
