/*
 * Builds the folder files page on top of BrowserGridPage. The constructor makes the thumbnail
 * source, the header, the search bar and the selection buttons, then connects
 * DriveProvider::changed to refresh. refresh filters drive_.files() by the search text into
 * shown_, and bindCard reads shown_ by index to fill each reused CompactFileGridCard with its
 * item, its selection state and its actions. Single-file and batch actions run as coroutines that
 * hold QPointer guards to the page, and often to the drive, and stop when either is gone after an
 * await. Opening, renaming, deleting and recording end with reload(), which lists the folder
 * again.
 */
#include "view/browser/desktop_patients_details_files.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/drive_provider.h"
#include "controls/ask.h"
#include "controls/drive_file_dialogs.h"
#include "controls/drive_file_transfers.h"
#include "controls/lazy_grid.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "controls/pick_save_location.h"
#include "controls/update_file_name.h"
#include "controls/veil.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/pdf_renderer.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/browser/browser_buttons.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/browser_parts.h"
#include "view/browser/compact_file_grid_card.h"
#include "view/browser/file_thumbnails.h"
#include "view/browser/modern_button.h"
#include "view/routes.h"

namespace vexo {
namespace {

// This is the tile size in logical pixels. The constructor multiplies it by the device pixel
// ratio, so at ratio 2 the pictures are asked for at 64 by 64.
constexpr int kTile = 32;

BrowserGridPage::Setup filesSetup() {
  BrowserGridPage::Setup setup;
  setup.look = BrowserLook::files;
  setup.snackMs = 3000;
  setup.deselectLabel = QStringLiteral("Deselect");
  setup.shimmerRows = 8;
  setup.shimmerRowHeight = 72;
  setup.columns = 5;
  setup.cardHeight = 120;
  setup.gridName = QStringLiteral("fileGrid");
  // The grid makes its cards through this factory, which is what the static_casts in bindCard and
  // cardAt rely on.
  setup.makeCard = [](QWidget* parent) -> QWidget* { return new CompactFileGridCard(parent); };
  return setup;
}

DesktopPatientsDetailsFiles::FileOpener& fileOpener() {
  // A function-local static: one opener shared by every page, empty until setFileOpenerForTest
  // stores one.
  static DesktopPatientsDetailsFiles::FileOpener opener;
  return opener;
}

QCoro::Task<OpenOutcome> openSaved(QString path) {
  // An empty opener falls through to the platform launcher.
  if (fileOpener()) co_return co_await fileOpener()(std::move(path));
  co_return co_await UrlLauncher::openFile(std::move(path));
}

// A save dialog per file: the system's on the cloud backend, the preview's
// safe chooser (never overwriting when the dialog fails) on the device.
DriveProvider::SaveTargetChooser chooserFor(StorageBackend backend) {
  if (backend == StorageBackend::cloud)
    return [](QString name) { return FileDialogs::getSavePath(std::move(name)); };
  return [](QString name) { return file_preview::pickSaveLocationSafe(std::move(name)); };
}

}  // namespace

void DesktopPatientsDetailsFiles::setFileOpenerForTest(FileOpener opener) {
  // The opener stays set for every later page until it is replaced; passing an empty function
  // brings back UrlLauncher::openFile.
  fileOpener() = std::move(opener);
}

DesktopPatientsDetailsFiles::DesktopPatientsDetailsFiles(page_args::FolderFiles folder,
                                                         QWidget* parent)
    : DesktopPatientsDetailsFiles(AppStores::instance().get<DriveProvider>(), std::move(folder),
                                  parent) {}

DesktopPatientsDetailsFiles::DesktopPatientsDetailsFiles(DriveProvider& drive,
                                                         page_args::FolderFiles folder,
                                                         QWidget* parent)
    : BrowserGridPage(drive, filesSetup(), parent), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("DesktopPatientsDetailsFiles"));
  // Without a QApplication the ratio falls back to 1.0.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // One thumbnail source, owned by the page, is handed to every card through fields.thumbnails.
  thumbnails_ = new FileThumbnails(drive_, QSize(kTile, kTile) * ratio, this);

  // The search bar must exist before the first refresh, which reads search_ and clear_.
  _buildHeader();
  column_->addWidget(_buildSearchBar());
  buildLower(_buildSelectionActions());

  // The veil is created after the grid so it stacks above it; it starts as a child of the page.
  veil_ = new Veil(Veil::hazy(), QString(), this);

  connect(&drive_, &DriveProvider::changed, this, &DesktopPatientsDetailsFiles::refresh);
  // The first refresh may run before any listing, in which case drive_.files() counts as an empty
  // list.
  refresh();
}

DesktopPatientsDetailsFiles::~DesktopPatientsDetailsFiles() = default;

void DesktopPatientsDetailsFiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Raising again after each resize keeps the veil above the page's other children.
  veil_->raise();
}

// ---- Building -------------------------------------------------------------------------

void DesktopPatientsDetailsFiles::_buildHeader() {
  // A QPointer so that a click reaching the button after the page is destroyed does nothing.
  QPointer<DesktopPatientsDetailsFiles> self(this);
  auto* record =
      new ModernButton(BrowserLook::files, Icon::mic, QStringLiteral("Record Audio"), [self] {
        if (self) self->_recordAudio();
      });
  auto* upload =
      new ModernButton(BrowserLook::files, Icon::upload, QStringLiteral("Upload File"), [self] {
        if (self) self->_uploadFiles();
      });
  addHeader(QStringLiteral("Files in Folder"), folder_.name, {record, upload});
}

QWidget* DesktopPatientsDetailsFiles::_buildSearchBar() {
  auto* box = new QWidget(content_);
  box->setObjectName(QStringLiteral("searchBar"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(palette::sheet(QStringLiteral(
      "#searchBar { background: @white; border: 1px solid @gray200; border-radius: 12px; }")));
  box->setFixedHeight(52);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 4, 6, 4);
  row->setSpacing(10);
  row->addWidget(new IconView(Icon::search, 20, palette::gray400, box));
  search_ = new QLineEdit(box);
  search_->setObjectName(QStringLiteral("searchField"));
  search_->setPlaceholderText(QStringLiteral("Search files..."));
  search_->setFrame(false);
  search_->setFont(text_styles::searchTextLight());
  search_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: @gray900; }")));
  row->addWidget(search_, 1);
  QPointer<DesktopPatientsDetailsFiles> self(this);
  // Clearing the field fires textChanged, which runs refresh, and refresh hides this button again.
  clear_ = browser_buttons::hoverIcon(
      BrowserLook::files, Icon::closeSmall,
      [self] {
        if (self) self->search_->clear();
      },
      QStringLiteral("Clear"), box);
  row->addWidget(clear_);
  // Every edit to the field filters the list again.
  connect(search_, &QLineEdit::textChanged, this, &DesktopPatientsDetailsFiles::refresh);
  return box;
}

QList<KitButton*> DesktopPatientsDetailsFiles::_buildSelectionActions() {
  QPointer<DesktopPatientsDetailsFiles> self(this);
  auto* download = browser_buttons::selection(BrowserLook::files, Icon::download,
                                              QStringLiteral("Download"), [self] {
                                                if (self) self->_downloadSelected();
                                              });
  auto* remove = browser_buttons::selection(BrowserLook::files, Icon::deleteBin,
                                            QStringLiteral("Delete"), [self] {
                                              if (self) self->_showDeleteSelectedDialog();
                                            });
  return {download, remove};
}

void DesktopPatientsDetailsFiles::bindCard(QWidget* card, int index) {
  // An index outside shown_ binds nothing and leaves the card with its earlier fields.
  if (index < 0 || index >= shown_.size()) return;
  const StorageItemPtr item = shown_.at(index);
  QPointer<DesktopPatientsDetailsFiles> self(this);
  CompactFileGridCard::Fields fields;
  fields.item = item;
  // Selection is kept by path, so a file stays selected across new listings as long as its path is
  // unchanged.
  fields.isSelected = _selectedPaths.contains(item->path);
  fields.isSelectionMode = _isSelectionMode;
  fields.thumbnails = thumbnails_;
  fields.onTap = tapAction(item->path, [self, item] {
    if (self) self->_openFile(item);
  });
  fields.onLongPress = longPressAction(item->path);
  fields.onEdit = [self, item] {
    if (self) self->_showRenameDialog(item);
  };
  fields.onDelete = [self, item] {
    if (self) self->_showDeleteDialog(item);
  };
  fields.onDownload = [self, item] {
    if (self) self->_downloadSingleFile(item);
  };
  static_cast<CompactFileGridCard*>(card)->setFields(std::move(fields));
}

// ---- What is shown ----------------------------------------------------------------------

StorageItemList DesktopPatientsDetailsFiles::_getFilteredFiles() const {
  // A folder that has not been listed yet counts as having no files.
  const StorageItemList files = drive_.files().value_or(StorageItemList());
  // Both sides are lowercased, so the match is a case-insensitive substring: "scan" matches
  // "Old_SCAN.pdf".
  const QString query = search_->text().toLower();
  // An empty query returns the whole listing in the drive's order.
  if (query.isEmpty()) return files;
  StorageItemList shown;
  for (const StorageItemPtr& item : files)
    if (item->name.toLower().contains(query)) shown.append(item);
  return shown;
}

void DesktopPatientsDetailsFiles::refresh() {
  clear_->setVisible(!search_->text().isEmpty());
  shown_ = _getFilteredFiles();
  // A PDF shown may be opened next: its renderer starts ahead.
  if (std::any_of(shown_.cbegin(), shown_.cend(), [](const StorageItemPtr& item) {
        return item->name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
      }))
    PdfRenderer::prepare();
  // The empty message is set only once loading has ended. A search with no hits gets the search
  // wording; an empty folder gets the upload wording.
  if (!drive_.isLoading() && shown_.isEmpty()) {
    if (!search_->text().isEmpty())
      empty_->setContent(Icon::searchOff, QStringLiteral("No Results Found"),
                         QStringLiteral("Try a different search term"));
    else
      empty_->setContent(Icon::folderOpen, QStringLiteral("No Files Yet"),
                         QStringLiteral("Upload files to get started"));
  }
  showListing(drive_.isLoading(), int(shown_.size()));
  // The veil covers the list that is being read again.
  const bool veiled = drive_.isLoading() && !drive_.files().value_or(StorageItemList()).isEmpty();
  veil_->setVisible(veiled);
  if (veiled) veil_->raise();
  // This runs last, once shown_ holds the new list.
  refreshSelection();
}

QStringList DesktopPatientsDetailsFiles::shownPaths() const {
  QStringList paths;
  for (const StorageItemPtr& item : shown_) paths.append(item->path);
  return paths;
}

QString DesktopPatientsDetailsFiles::progressText() const {
  // The fraction is truncated: 0.999 shows as 99%, and only 1.0 shows 100%.
  return QStringLiteral("Downloading %1... %2%")
      .arg(_downloadingName)
      .arg(int(_downloadProgress * 100));
}

CompactFileGridCard* DesktopPatientsDetailsFiles::cardAt(int index) const {
  return static_cast<CompactFileGridCard*>(grid_->cardAt(index));
}

QString DesktopPatientsDetailsFiles::searchText() const { return search_->text(); }

void DesktopPatientsDetailsFiles::setSearchText(const QString& text) { search_->setText(text); }

StorageItemPtr DesktopPatientsDetailsFiles::listedAt(const QString& path) const {
  // This searches the whole listing, not shown_, so a file hidden by the search is still found.
  for (const StorageItemPtr& item : drive_.files().value_or(StorageItemList()))
    if (item->path == path) return item;
  return nullptr;
}

void DesktopPatientsDetailsFiles::reload() { drive_.filesInFolderDesktop(folder_.folderId); }

// ---- Files one by one ---------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsDetailsFiles::_openFile(StorageItemPtr item) {
  QPointer<DesktopPatientsDetailsFiles> self(this);
  routes::FilePreviewArgs args{item->path, item->name};
  // The folder is listed again however the preview ended, as long as the page still exists.
  co_await routes::openFilePreview(this, std::move(args));
  if (self) self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFiles::_showRenameDialog(StorageItemPtr item) {
  QPointer<DesktopPatientsDetailsFiles> self(this);
  auto* dialog = new UpdateFileName(drive_, QStringLiteral("Rename File"), item->path, item->name);
  // The folder is listed again even if the dialog was dismissed without renaming.
  co_await ask(this, dialog, false);
  if (self) self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFiles::_showDeleteDialog(StorageItemPtr item) {
  QPointer<DesktopPatientsDetailsFiles> self(this);
  AppConfirmDialog* dialog =
      browser_delete::forFiles(QStringLiteral("Delete File?"), item->name, Icon::deleteForever);
  // Made only while the page is still there.
  std::function<AppConfirmDialog*()> confirm = [this, item] {
    return DeleteFile::make(drive_, item->name, item->path);
  };
  QString doneText = QStringLiteral("File deleted successfully");
  // The folder is listed again only when the file was really deleted and the page still exists.
  const bool deleted = co_await deleteAskedTwice(dialog, std::move(confirm), std::move(doneText));
  if (deleted && self) self->reload();
}

QCoro::Task<void> DesktopPatientsDetailsFiles::_downloadSingleFile(StorageItemPtr item) {
  // A second download, single or batch, is ignored while one is running.
  if (_isDownloading) co_return;
  QPointer<DesktopPatientsDetailsFiles> self(this);
  QPointer<DriveProvider> drive(&drive_);
  _downloadingName = item->name;
  startDownload();
  // On the cloud backend nothing is caught here and no snack is shown by this page; the transfer
  // reports on its own.
  if (drive_.backend() == StorageBackend::cloud) {
    // The drive's transfer asks where, saves and tells how it went itself.
    co_await downloadDriveFile(drive_, this, item->name, item->path);
  } else {
    try {
      // This branch always uses the device chooser, whatever the drive reports.
      DriveProvider::SaveTargetChooser chooser = chooserFor(StorageBackend::device);
      const std::optional<QString> saved =
          co_await drive->downloadFile(item->name, item->path, std::move(chooser));
      // A cancelled save writes nothing and tells nothing.
      if (saved && self) {
        QString text = QStringLiteral("File downloaded successfully");
        try {
          const QString written = *saved;
          const OpenOutcome opened = co_await openSaved(written);
          // For an open that only revealed the folder, a note is added to the success snack.
          if (opened == OpenOutcome::shownInFolder)
            text += QStringLiteral(". It is shown in its folder: only documents are opened");
        } catch (const std::exception& e) {
          // A failure to open is only logged; the snack still reports the download.
          log(lcUi(), QStringLiteral("Could not open the downloaded file: ") + describeFailure(e));
        }
        // self is checked again because openSaved was awaited.
        if (self) _showSnackBar(text);
      }
    } catch (const std::exception& e) {
      if (self) _showSnackBar(QStringLiteral("Download failed: ") + describeFailure(e), false);
    }
  }
  // If the page is gone, it stops without touching members; otherwise both branches end by
  // resetting the download state and repainting the selection bar.
  if (!self) co_return;
  _downloadProgress = 1.0;
  _isDownloading = false;
  _downloadingName.clear();
  refreshSelection();
}

// ---- The selection ------------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsDetailsFiles::_showDeleteSelectedDialog() {
  // With nothing selected, no dialog opens.
  if (_selectedPaths.isEmpty()) co_return;
  QPointer<DesktopPatientsDetailsFiles> self(this);
  QPointer<DriveProvider> drive(&drive_);
  const int n = int(_selectedPaths.size());
  const bool sure =
      (co_await ask(
           this,
           browser_delete::forFiles(
               QStringLiteral("Delete ") +
                   count_text::of(n, QStringLiteral("File"), QStringLiteral("Files")) +
                   QLatin1Char('?'),
               count_text::of(n, QStringLiteral("selected file"), QStringLiteral("selected files")),
               Icon::deleteSweep)))
          .toBool();
  // A cancelled dialog, or a page or drive destroyed while it was open, ends here with nothing
  // deleted.
  if (!self || !drive || !sure) co_return;
  // A copy, so that selection changes during the awaits below do not change the batch.
  const QStringList paths = _selectedPaths;
  BatchOutcome outcome;
  outcome.total = int(paths.size());
  QStringList failedPaths;
  for (const QString& path : paths) {
    const StorageItemPtr listed = listedAt(path);
    // The failure message uses the listed name, or else the path's last segment: "a/b/scan.pdf"
    // gives "scan.pdf".
    const QString name = listed ? listed->name : path.section(QLatin1Char('/'), -1);
    try {
      // Files are deleted one at a time; a failure is recorded and the loop moves on to the next
      // path.
      co_await drive->deleteFileByPath(path);
      ++outcome.done;
    } catch (const std::exception& e) {
      outcome.failures.append(QStringLiteral("%1 (%2)").arg(name, browser_parts::failureReason(e)));
      failedPaths.append(path);
    }
    // If the page or drive disappears mid-batch, it stops with no report and no reload.
    if (!self || !drive) co_return;
  }
  // Only when every file was deleted is the selection cleared; otherwise tellFailures reports the
  // done count and the failed paths.
  if (!outcome.failed()) {
    _showSnackBar(count_text::of(outcome.total, QStringLiteral("file"), QStringLiteral("files")) +
                  QStringLiteral(" deleted"));
    _clearSelection();
  } else {
    tellFailures(outcome, failedPaths, QStringLiteral("Deleted"), QStringLiteral("files"));
  }
  // The folder is listed again whether or not some deletions failed.
  reload();
}

QCoro::Task<void> DesktopPatientsDetailsFiles::_downloadSelected() {
  // Nothing happens with an empty selection or while another download is running.
  if (_selectedPaths.isEmpty() || _isDownloading) co_return;
  QPointer<DesktopPatientsDetailsFiles> self(this);
  QPointer<DriveProvider> drive(&drive_);
  const QStringList paths = _selectedPaths;
  startDownload();

  BatchOutcome outcome;
  outcome.total = int(paths.size());
  QStringList failedPaths;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString& path = paths.at(i);
    // A file no longer listed is still asked for, under the name "Unknown".
    const StorageItemPtr listed = listedAt(path);
    const QString name = listed ? listed->name : QStringLiteral("Unknown");
    _downloadingName = name;
    // Repaints the selection bar so the progress text names the file now being fetched.
    refreshSelection();
    try {
      // The chooser is picked for each file from the drive's backend at that moment.
      DriveProvider::SaveTargetChooser chooser = chooserFor(drive->backend());
      const std::optional<QString> saved =
          co_await drive->downloadFile(name, path, std::move(chooser));
      // A cancelled save is not downloaded, and no failure either.
      if (saved) ++outcome.done;
    } catch (const std::exception& e) {
      outcome.failures.append(QStringLiteral("%1 (%2)").arg(name, browser_parts::failureReason(e)));
      failedPaths.append(path);
    }
    if (!self || !drive) co_return;
    // Progress advances after every file, whether it was saved, cancelled or failed.
    downloadDone(i + 1, paths.size());
  }
  // The download state is cleared before any report, so the bar leaves its progress look.
  _isDownloading = false;
  _downloadingName.clear();
  // On any failure, tellFailures is the only report and the selection is left as it is.
  if (outcome.failed()) {
    tellFailures(outcome, failedPaths, QStringLiteral("Downloaded"), QStringLiteral("files"));
    co_return;
  }
  // If all files were saved, a plain success snack is shown; with some saves cancelled it reads,
  // for example, "Downloaded 2 of 3 files".
  if (outcome.done == outcome.total)
    _showSnackBar(QStringLiteral("Downloaded ") +
                  count_text::of(outcome.total, QStringLiteral("file"), QStringLiteral("files")) +
                  QStringLiteral(" successfully"));
  else if (outcome.done > 0)
    _showSnackBar(QStringLiteral("Downloaded %1 of %2 files").arg(outcome.done).arg(outcome.total));
  // Every save cancelled: nothing was asked of the page, nothing to tell.
  if (outcome.done > 0)
    _clearSelection();
  else
    refreshSelection();
}

// ---- Header actions -----------------------------------------------------------------------

QCoro::Task<void> DesktopPatientsDetailsFiles::_uploadFiles() {
  // The drive queues the chosen files (a name the folder has asks first)
  // and lists the folder again once the queue has drained.
  co_await uploadPickedFiles(drive_, this, folder_.folderId);
}

QCoro::Task<void> DesktopPatientsDetailsFiles::_recordAudio() {
  QPointer<DesktopPatientsDetailsFiles> self(this);
  // The recorder is given this folder's id, so the recording lands in the listed folder.
  routes::AudioRecorderArgs args{folder_.folderId};
  const std::optional<QVariant> result =
      co_await routes::showAudioRecorderDialog(this, std::move(args));
  // Only a completed recording changes the folder.
  if (self && result && result->toBool()) self->reload();
}

// Back opens the record this folder belongs to, through the shared page state.
void DesktopPatientsDetailsFiles::_goBack() { PageState::shared().open(folder_.record); }

}  // namespace vexo
