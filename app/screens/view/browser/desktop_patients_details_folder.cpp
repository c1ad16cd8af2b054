/*
 * A grid page listing the sub-folders of one record's folder, built on BrowserGridPage. The
 * constructor builds a header with a "New Folder" button and a lower bar with a "Download"
 * selection button, then listens to the drive's changed signal and calls refresh. refresh gives
 * the base the loading flag and the folder count, and the base asks bindCard to fill each visible
 * card by index from the drive's folder list. Create, rename and delete each await a dialog and
 * then reload the listing from the drive. Download asks for one target directory and copies each
 * selected folder tree into it in turn.
 */
#include "view/browser/desktop_patients_details_folder.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/ask.h"
#include "controls/create_folder.h"
#include "controls/drive_file_dialogs.h"
#include "controls/lazy_grid.h"
#include "controls/offline_widgets.h"
#include "services/platform/file_dialogs.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/browser/browser_buttons.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/browser_parts.h"
#include "view/browser/compact_folder_grid_card.h"
#include "view/browser/modern_button.h"

namespace vexo {
namespace {

// The drive's folder list, or an empty list when the drive holds none. Every reader below goes
// through it, so indexes and paths all come from the same list.
QList<StorageFolder> listed(const DriveProvider& drive) {
  return drive.folders().value_or(QList<StorageFolder>());
}

// Fixed settings for the base grid: four columns of 110-high cards, six shimmer rows of 80 while
// loading, and snack bars of 4000 ms. Every card is made as a CompactFolderGridCard, which the
// casts in bindCard and cardAt depend on.
BrowserGridPage::Setup foldersSetup() {
  BrowserGridPage::Setup setup;
  setup.look = BrowserLook::folders;
  setup.snackMs = 4000;
  setup.deselectLabel = QStringLiteral("Deselect All");
  setup.highlightCancel = true;
  setup.shimmerRows = 6;
  setup.shimmerRowHeight = 80;
  setup.columns = 4;
  setup.cardHeight = 110;
  setup.gridName = QStringLiteral("folderGrid");
  setup.makeCard = [](QWidget* parent) -> QWidget* { return new CompactFolderGridCard(parent); };
  return setup;
}

}  // namespace

// Takes the drive from the app-wide store and delegates to the other constructor, which also
// accepts a drive passed in by the caller.
DesktopPatientsDetailsFolder::DesktopPatientsDetailsFolder(page_args::RecordFolders record,
                                                           QWidget* parent)
    : DesktopPatientsDetailsFolder(AppStores::instance().get<DriveProvider>(), std::move(record),
                                   parent) {}

DesktopPatientsDetailsFolder::DesktopPatientsDetailsFolder(DriveProvider& drive,
                                                           page_args::RecordFolders record,
                                                           QWidget* parent)
    : BrowserGridPage(drive, foldersSetup(), parent), record_(std::move(record)) {
  setObjectName(QStringLiteral("DesktopPatientsDetailsFolder"));
  _buildHeader();
  // Every action lambda holds a QPointer to the page and checks it before calling, so a tap that
  // arrives after the page is destroyed does nothing.
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* download = browser_buttons::selection(BrowserLook::folders, Icon::download,
                                              QStringLiteral("Download"), [self] {
                                                if (self) self->_downloadSelected();
                                              });
  buildLower({download});
  empty_->setContent(Icon::folderOff, QStringLiteral("No Folders Found"),
                     QStringLiteral("Create a new folder to get started"));

  // Any drive change re-reads the listing. The direct call shows the current state, which may
  // still be loading, before the first change arrives.
  connect(&drive_, &DriveProvider::changed, this, &DesktopPatientsDetailsFolder::refresh);
  refresh();
}

DesktopPatientsDetailsFolder::~DesktopPatientsDetailsFolder() = default;

// ---- Building -------------------------------------------------------------------------

void DesktopPatientsDetailsFolder::_buildHeader() {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* newFolder =
      new ModernButton(BrowserLook::folders, Icon::folderAdd, QStringLiteral("New Folder"), [self] {
        if (self) self->_createFolder();
      });
  addHeader(QStringLiteral("Patient Folder"), record_.name, {newFolder});
}

// The list is read again on each call, so an index past the current end (the listing has shrunk
// since the grid asked) leaves the card unchanged.
void DesktopPatientsDetailsFolder::bindCard(QWidget* card, int index) {
  const QList<StorageFolder> folders = listed(drive_);
  if (index < 0 || index >= folders.size()) return;
  // The folder is copied into each lambda by value, so the card keeps acting on this folder even
  // after the drive's list changes.
  const StorageFolder folder = folders.at(index);
  QPointer<DesktopPatientsDetailsFolder> self(this);
  CompactFolderGridCard::Fields fields;
  fields.folder = folder;
  fields.isSelected = _selectedPaths.contains(folder.path);
  fields.isSelectionMode = _isSelectionMode;
  // The base's tapAction is keyed by the folder's path and is given the open action to run.
  fields.onTap = tapAction(folder.path, [self, folder] {
    if (self) self->_openFolder(folder);
  });
  fields.onLongPress = longPressAction(folder.path);
  fields.onEdit = [self, folder] {
    if (self) self->_renameFolder(folder);
  };
  fields.onDelete = [self, folder] {
    if (self) self->_deleteFolder(folder);
  };
  // The cast holds because foldersSetup makes every card a CompactFolderGridCard.
  static_cast<CompactFolderGridCard*>(card)->setFields(std::move(fields));
}

// ---- What is shown ----------------------------------------------------------------------

void DesktopPatientsDetailsFolder::refresh() {
  // The base chooses between shimmer, the empty panel and the grid from these two values. For
  // example, not loading with 0 folders shows "No Folders Found".
  showListing(drive_.isLoading(), int(listed(drive_).size()));
  refreshSelection();
}

QStringList DesktopPatientsDetailsFolder::shownPaths() const {
  QStringList paths;
  for (const StorageFolder& folder : listed(drive_)) paths.append(folder.path);
  return paths;
}

QString DesktopPatientsDetailsFolder::progressText() const {
  // The progress is a fraction that int() truncates, so 0.375 shows "Downloading... 37%".
  return QStringLiteral("Downloading... %1%").arg(int(_downloadProgress * 100));
}

CompactFolderGridCard* DesktopPatientsDetailsFolder::cardAt(int index) const {
  return static_cast<CompactFolderGridCard*>(grid_->cardAt(index));
}

// ---- Actions ------------------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsDetailsFolder::reload() {
  // Asks the drive to load the folders under the record's folder. The page learns of the result
  // through the changed signal, which calls refresh.
  co_await drive_.folderInPatientsDesktop(record_.folderId);
}

QCoro::Task<void> DesktopPatientsDetailsFolder::showDrivePanel(QWidget* dialog) {
  // Passing false is what keeps a click on the barrier from closing the panel.
  co_await ask(this, dialog, false);
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_createFolder() {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  auto* dialog = new CreateFolder(drive_, QStringLiteral("Create New Folder"), FolderType::Create,
                                  record_.folderId, record_.name);
  // The dialog creates the folder and tells how it went; closed either way,
  // the list is read again.
  co_await showDrivePanel(dialog);
  // self is checked after the await, so if the page was destroyed while the dialog was open
  // nothing is reloaded.
  if (self) co_await self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_renameFolder(StorageFolder folder) {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  // Update mode is given the folder's own path and name, where create mode is given the record's
  // folder id and name.
  auto* dialog = new CreateFolder(drive_, QStringLiteral("Edit Folder Details"), FolderType::Update,
                                  folder.path, folder.name);
  co_await showDrivePanel(dialog);
  if (self) co_await self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFolder::_deleteFolder(StorageFolder folder) {
  QPointer<DesktopPatientsDetailsFolder> self(this);
  AppConfirmDialog* dialog = browser_delete::forFolder(folder.name);
  // The drive's own confirmation asks once more and deletes the tree; made
  // only while the page is still there.
  std::function<AppConfirmDialog*()> confirm = [this, folder] {
    return DeleteFolder::make(drive_, folder.name, folder.path, folder.name);
  };
  QString doneText = QStringLiteral("Folder deleted successfully");
  // deleteAskedTwice reports whether the folder went; the listing is reloaded only when it did and
  // the page still exists.
  const bool deleted = co_await deleteAskedTwice(dialog, std::move(confirm), std::move(doneText));
  if (deleted && self) co_await self->reload();
}

void DesktopPatientsDetailsFolder::_openFolder(const StorageFolder& folder) {
  // Opens the files page with the sub-folder's path and name and the whole record.
  PageState::shared().open(page_args::FolderFiles{folder.path, folder.name, record_});
}

// Home holds on to the record: the drive's folder operations reload it.
void DesktopPatientsDetailsFolder::_goBack() { PageState::shared().open(MainPage::home); }

QCoro::Task<void> DesktopPatientsDetailsFolder::_downloadSelected() {
  // Does nothing when nothing is selected or when a download is already running, so a second click
  // during a run is ignored.
  if (_selectedPaths.isEmpty() || _isDownloading) co_return;
  QPointer<DesktopPatientsDetailsFolder> self(this);
  // The drive is tracked as well, because the loop awaits on it and checks it after each folder.
  QPointer<DriveProvider> drive(&drive_);
  std::optional<QString> target;
  try {
    target = co_await FileDialogs::getDirectoryPath(
        QStringLiteral("Choose where to download the folders"));
  } catch (const std::exception& e) {
    // A directory dialog that throws is logged and reported in a snack bar, and nothing is
    // downloaded.
    log(lcUi(), QStringLiteral("❌ Folder download: no folder dialog: ") + describeFailure(e));
    if (self) _showSnackBar(QStringLiteral("Download failed: ") + describeFailure(e), false);
    co_return;
  }
  // No folder chosen: nothing happens.
  if (!self || !drive || !target) co_return;

  // The selection is copied before any await, so changes to it during the run do not alter which
  // folders are fetched.
  const QStringList paths = _selectedPaths;
  QStringList names;
  const QList<StorageFolder> folders = listed(drive_);
  for (const QString& path : paths) {
    // The display name falls back to the last path segment ("a/b/Scans" gives "Scans"). It is
    // replaced by the listed folder's name when that path is still listed.
    QString name = path.section(QLatin1Char('/'), -1);
    for (const StorageFolder& folder : folders)
      if (folder.path == path) name = folder.name;
    names.append(name);
  }
  startDownload();

  BatchOutcome outcome;
  outcome.total = int(paths.size());
  QStringList failedPaths;
  // Each folder is awaited in turn, and a failure is recorded with its name and reason while the
  // loop goes on. For example, with three selected and the second failing, the result is done 2,
  // one failure entry and one failed path.
  for (qsizetype i = 0; i < paths.size(); ++i) {
    try {
      co_await drive->downloadFolderTree(paths.at(i), *target);
      ++outcome.done;
    } catch (const std::exception& e) {
      outcome.failures.append(
          QStringLiteral("%1 (%2)").arg(names.at(i), browser_parts::failureReason(e)));
      failedPaths.append(paths.at(i));
    }
    // The page went away: the rest of the run goes with it.
    if (!self || !drive) co_return;
    // Progress counts failed folders too, so after the second of three it reports 2 of 3.
    downloadDone(i + 1, paths.size());
  }
  _isDownloading = false;
  // When every folder succeeds, the snack bar reads "Downloaded 3 items" and the selection is
  // cleared. Otherwise tellFailures reports the outcome together with the failed paths.
  if (!outcome.failed()) {
    _showSnackBar(QStringLiteral("Downloaded ") +
                  count_text::of(outcome.total, QStringLiteral("item"), QStringLiteral("items")) +
                  QStringLiteral(" successfully"));
    _clearSelection();
    co_return;
  }
  tellFailures(outcome, failedPaths, QStringLiteral("Downloaded"), QStringLiteral("items"));
}

}  // namespace vexo
