/*
 * Lists the sub-folders of one record folder on a worker thread, sorts them by lower-case name,
 * and shows them as cards in the shared listing grid, filtered by the search text. _loadFolders
 * runs the listing through QtConcurrent and drops the result if the page is gone or a newer load
 * has started. Otherwise it shows the empty state, passes a folder with files but no sub-folder to
 * the files page, or stores the folders and refreshes the header and content. refreshShown fills
 * shown_, the filtered copy, and bindCard feeds cards from it. Card actions go through the base
 * class's selection, download and delete helpers.
 */
#include "view/home/offline/patients_sub_folder_list_desktop.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QFileInfoList>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1Char>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>
#include <vector>

#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controller/page_state.h"
#include "controls/lazy_grid.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "services/storage/drive_backend.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/files/atomic_file.h"
#include "view/home/offline/offline_folder_card.h"
#include "view/home/offline/offline_page_common.h"
#include "view/home/offline/task_indicator.h"
#include "view/home/tasks/tasks_panel_dialog.h"

namespace vexo {

namespace {

constexpr int kColumns = 4;
constexpr int kRowHeight = 165;
constexpr int kSpacing = 16;

// What a listing of the record folder found.
struct Listing {
  bool exists = false;
  QList<FolderItem> folders;
  bool hasVisibleFile = false;  // a file other than the app's own records
};

// Runs off the UI thread, so it uses only its argument and the file system. An empty or
// non-directory root returns exists == false, which _loadFolders shows as the empty state. Hidden
// and system entries are listed too. Folder records and the writer's own temporaries do not set
// hasVisibleFile.
Listing listRecordFolder(const QString& root) {
  Listing out;
  if (root.isEmpty() || !QFileInfo(root).isDir()) return out;
  out.exists = true;
  QStringList keys;
  const QFileInfoList entries = QDir(root).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  // The writer's temporaries are read once here and shared by the item count of every folder
  // below.
  const OwnTemporaries own = OwnTemporaries::now();
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      const QDateTime modified = entry.lastModified();
      if (!modified.isValid()) continue;  // unreadable: left out
      // A key is added only for a folder that is kept, so keys[i] stays aligned with folders[i]
      // for the index sort.
      keys.append(entry.fileName().toLower());
      out.folders.append(
          {entry.absoluteFilePath(), entry.fileName(), modified,
           PatientsSubFolderListDesktop::_countItems(entry.absoluteFilePath(), own)});
    } else if (entry.isFile() && !isFolderRecord(entry.fileName()) &&
               !own.contains(entry.absoluteFilePath())) {
      out.hasVisibleFile = true;
    }
  }
  // By name in lower case, each key made once.
  std::vector<qsizetype> order(size_t(out.folders.size()));
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices with stable_sort keeps folders whose lower-case names are equal, such as
  // "Scan" and "scan", in directory order, which is unsorted because of NoSort. The FolderItems
  // themselves are moved only once, in the loop below.
  std::stable_sort(order.begin(), order.end(),
                   [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
  QList<FolderItem> sorted;
  sorted.reserve(out.folders.size());
  for (qsizetype i : order) sorted.append(std::move(out.folders[i]));
  out.folders = std::move(sorted);
  return out;
}

}  // namespace

// Takes the drive and task stores from the app-wide registry. The other constructor accepts them
// directly.
PatientsSubFolderListDesktop::PatientsSubFolderListDesktop(const page_args::OfflineSubFolders& args,
                                                           QWidget* parent)
    : PatientsSubFolderListDesktop(AppStores::instance().get<DriveProvider>(),
                                   AppStores::instance().get<BackgroundTaskManager>(), args,
                                   parent) {}

PatientsSubFolderListDesktop::PatientsSubFolderListDesktop(DriveProvider& drive,
                                                           BackgroundTaskManager& tasks,
                                                           const page_args::OfflineSubFolders& args,
                                                           QWidget* parent)
    : OfflineListingPage(drive, tasks, parent) {
  setObjectName(QStringLiteral("PatientsSubFolderListDesktop"));
  // rootPath_ is set before refreshHeader reads it and before _loadFolders lists it.
  rootPath_ = args.recordFolder;
  buildListing(_buildHeader(),
               {QStringLiteral("Search subfolders..."), QStringLiteral("Loading subfolders..."),
                Icon::folderThin, QStringLiteral("No subfolders found"),
                QStringLiteral("Create a folder to get started"), kColumns, kRowHeight, kSpacing,
                [](QWidget* parent) -> QWidget* { return new OfflineFolderCard(parent); }});
  // column_ exists only once buildListing has run, so the margins come after it.
  column_->setContentsMargins(24, 20, 24, 16);
  refreshHeader();
  // isLoading_ still holds its initial true, so this shows the loading page until the first
  // listing arrives.
  refreshContent();
  connect(&drive_, &DriveProvider::changed, this, &PatientsSubFolderListDesktop::refreshHeader);
  connect(&tasks_, &BackgroundTaskManager::changed, this,
          &PatientsSubFolderListDesktop::refreshTasks);
  // Called before the first load, so copies into this folder that are already pending or running
  // become watched, and their completion can reload the page later.
  refreshTasks();
  // Not awaited: the coroutine runs up to its first co_await, then the constructor returns.
  _loadFolders();
}

PatientsSubFolderListDesktop::~PatientsSubFolderListDesktop() = default;

int PatientsSubFolderListDesktop::_countItems(const QString& folderPath) {
  return _countItems(folderPath, OwnTemporaries::now());
}

// A missing or unreadable folder counts 0, the same as an empty one. Hidden and system entries
// count. Example: "a.pdf", ".hidden" and one writer temporary give 2.
int PatientsSubFolderListDesktop::_countItems(const QString& folderPath,
                                              const OwnTemporaries& own) {
  QDir dir(folderPath);
  if (!dir.exists() || !dir.isReadable()) return 0;
  const QStringList names = dir.entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  // The file writer's temporary files (those its ledger names) are nobody's
  // items; any other entry is one, whatever its name.
  return int(std::count_if(names.begin(), names.end(), [&own, &dir](const QString& name) {
    return !own.contains(dir.absoluteFilePath(name));
  }));
}

QWidget* PatientsSubFolderListDesktop::_buildBackButton(QWidget* parent) {
  auto* back = offline_page::buildBackButton(parent);
  // Back always opens the home page, whatever page led here.
  connect(back, &QToolButton::clicked, this, [] { PageState::shared().open(MainPage::home); });
  return back;
}

QWidget* PatientsSubFolderListDesktop::_buildHeader() {
  QHBoxLayout* row = offline_page::buildHeaderRow(this, QStringLiteral("subfoldersHeader"));
  QWidget* header = row->parentWidget();
  row->addWidget(_buildBackButton(header));
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* title = offline_page::headerLabel(header, text_styles::plain(text_styles::dialogTitle()),
                                          palette::textTitle);
  title->setText(QStringLiteral("Subfolders Explorer"));
  names->addWidget(title);
  subtitle_ = offline_page::headerLabel(header, text_styles::plain(text_styles::smallLabel()),
                                        palette::textMuted);
  subtitle_->setObjectName(QStringLiteral("subfoldersSubtitle"));
  names->addWidget(subtitle_);
  row->addLayout(names, 1);
  addTaskIndicator(row, header);
  return header;
}

// Uses the last component of the cleaned root, so "/x/Rec/" becomes "Rec". The count is taken from
// folders_, not shown_, so typing a search does not change it. An empty root leaves nothing after
// " in ".
void PatientsSubFolderListDesktop::refreshHeader() {
  const QString last =
      rootPath_.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(rootPath_)).fileName();
  subtitle_->setText(
      count_text::of(folders_.size(), QStringLiteral("subfolder"), QStringLiteral("subfolders")) +
      QStringLiteral(" in ") + last);
}

int PatientsSubFolderListDesktop::refreshShown() {
  shown_ = _filteredFolders();
  return int(shown_.size());
}

void PatientsSubFolderListDesktop::bindCard(QWidget* widget, int index) {
  // Guards against an index from the grid that is outside the current shown_, since shown_ is
  // rebuilt on each refresh.
  if (index < 0 || index >= shown_.size()) return;
  auto* card = static_cast<OfflineFolderCard*>(widget);
  // The lambdas capture this copy by value, so a card's actions still refer to its folder after
  // shown_ is rebuilt.
  const FolderItem item = shown_[index];
  OfflineFolderCard::Fields fields;
  fields.folder = item;
  fields.isSelected = selectedPaths_.contains(item.path);
  fields.isSelectionMode = isSelectionMode_;
  fields.onTap = [this, item] { tapFolder(item); };
  fields.onLongPress = [this, item] { _toggleSelection(item); };
  fields.onDownload = [this, item] { downloadFolder(item); };
  fields.onDelete = [this, item] { deleteFolder(item); };
  card->setFields(std::move(fields));
}

QString PatientsSubFolderListDesktop::subtitleText() const { return subtitle_->text(); }

QCoro::Task<void> PatientsSubFolderListDesktop::_loadFolders() {
  QPointer<PatientsSubFolderListDesktop> self(this);
  isLoading_ = true;
  refreshContent();
  const QString root = rootPath_;
  // Each call takes a new generation. Only the latest call's result is applied below.
  const quint64 generation = ++listingGeneration_;
  QFuture<Listing> job = QtConcurrent::run(listRecordFolder, root);
  const Listing listing = co_await job;
  // The page may have been destroyed while the worker ran. The QPointer is null then, and `this`
  // must not be used.
  if (!self) co_return;
  // A later listing started meanwhile: its result is the newer one.
  if (generation != listingGeneration_) co_return;
  // No such folder: loading ends and the empty state shows. folders_ is left as it was.
  if (!listing.exists) {
    isLoading_ = false;
    refreshContent();
    emit foldersLoaded();
    co_return;
  }
  if (listing.folders.isEmpty() && listing.hasVisibleFile) {
    // Files and no sub-folder: the files page shows this folder. This page
    // keeps its loading state until that page replaces it.
    QTimer::singleShot(0, this, [this] {
      PageState::shared().open(page_args::OfflineFolderFiles{rootPath_, rootPath_});
    });
    emit foldersLoaded();
    co_return;
  }
  folders_ = listing.folders;
  isLoading_ = false;
  refreshHeader();
  refreshContent();
  emit foldersLoaded();
}

QList<FolderItem> PatientsSubFolderListDesktop::_filteredFolders() const {
  // The match is a case-insensitive substring test: the query "ct" keeps "CT Scans". An empty
  // query returns every folder.
  if (searchQuery_.isEmpty()) return folders_;
  const QString query = searchQuery_.toLower();
  QList<FolderItem> out;
  for (const FolderItem& f : folders_)
    if (f.name.toLower().contains(query)) out.append(f);
  return out;
}

void PatientsSubFolderListDesktop::_toggleSelection(const FolderItem& item) {
  toggleSelectionOf(item.path);
}

void PatientsSubFolderListDesktop::_selectAll() {
  QStringList paths;
  // Only the folders the search lets through are added, on top of any that are already selected.
  for (const FolderItem& f : _filteredFolders()) paths.append(f.path);
  selectAllOf(paths);
}

void PatientsSubFolderListDesktop::tapFolder(const FolderItem& item) {
  // In selection mode a tap toggles the card instead of opening the folder.
  if (isSelectionMode_) {
    _toggleSelection(item);
    return;
  }
  // Opens the files page with the tapped folder and with the record folder as its root.
  PageState::shared().open(page_args::OfflineFolderFiles{item.path, rootPath_});
}

void PatientsSubFolderListDesktop::downloadFolder(const FolderItem& item) {
  // A card's button adds its folder to the current selection, so the download covers it along with
  // anything already selected.
  if (!selectedPaths_.contains(item.path)) selectedPaths_.append(item.path);
  _downloadSelected();
}

void PatientsSubFolderListDesktop::deleteFolder(const FolderItem& item) {
  if (!selectedPaths_.contains(item.path)) selectedPaths_.append(item.path);
  _deleteSelected();
}

// When nothing was queued, the grid is bound again so the cards show the selection, including a
// folder a card's button added to it.
QCoro::Task<void> PatientsSubFolderListDesktop::_downloadSelected() {
  QPointer<PatientsSubFolderListDesktop> self(this);
  const bool queued =
      co_await downloadSelection(QStringLiteral("folder"), QStringLiteral("folders"));
  // The selection stays; a card's button may have added to it.
  if (self && !queued) grid_->refresh();
}

QCoro::Task<void> PatientsSubFolderListDesktop::_deleteSelected() {
  QPointer<PatientsSubFolderListDesktop> self(this);
  // The title counts the selection when the delete starts; two selected folders give "Delete "
  // followed by the count text and "?".
  const bool deleted = co_await deleteSelection(
      QStringLiteral("Delete ") +
      count_text::of(selectedPaths_.size(), QStringLiteral("folder"), QStringLiteral("folders")) +
      QLatin1Char('?'));
  // On a cancel the grid is bound again so that a folder added by a card's delete button shows as
  // selected.
  if (self && !deleted) grid_->refresh();
}

void PatientsSubFolderListDesktop::_showTasksPanel() { TasksPanelDialog::show(this, tasks_); }

}  // namespace vexo
