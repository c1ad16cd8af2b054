/*
 * Lists the subfolders of the drive's offline record folder as cards in a LazyGrid. The listing
 * runs on a worker thread, and _loadFolders takes its result back on the UI thread; a generation
 * counter drops outdated results, and a QPointer drops results for a destroyed page.
 * refreshContent filters folders_ by the search text into shown_, whose indexes the grid's bind
 * callback reads when it fills cards. Selection is a list of paths: a card's download or delete
 * button first adds its folder to that list, then runs the action for the whole selection.
 * Task-manager changes update the header indicator and may trigger a new listing.
 */
#include "view/home/offline/offline_subfolder_page.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>
#include <vector>

#include "controller/app_stores.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "services/platform/file_dialogs.h"
#include "services/storage/offline_fs.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/home/offline/offline_icons.h"
#include "view/home/offline/offline_page_common.h"
#include "view/home/offline/offline_widgets.h"
#include "view/home/tasks/tasks_panel_dialog.h"
#include "view/look/messages.h"
#include "view/look/palette.h"

namespace vexo {

namespace {

// Grid geometry handed to LazyGrid: cards per row, the fixed card height, and the gap in pixels
// between cards and between rows.
constexpr int kColumns = 4;
constexpr int kRowHeight = 165;
constexpr int kSpacing = 16;

// What a listing of the record folder found.
struct Listing {
  // Stays false when the root is empty or is not a directory, which lets _loadFolders tell a
  // missing folder from an empty one.
  bool exists = false;
  QList<FolderItem> folders;
  bool hasVisibleFile = false;  // a file whose name does not begin with "."
};

// Runs on a QtConcurrent worker, so it touches no widget. Its only call outside Qt is the static
// _countItems.
Listing listRecordFolder(const QString& root) {
  Listing out;
  if (root.isEmpty() || !QFileInfo(root).isDir()) return out;
  out.exists = true;
  QStringList keys;
  // Hidden and system entries are included, so hidden subfolders are listed too. NoSort is used
  // because the sort is done below.
  const QFileInfoList entries = QDir(root).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      const QDateTime modified = entry.lastModified();
      if (!modified.isValid()) continue;  // unreadable: left out
      // The key is appended in the same branch as the folder, so keys[i] always matches
      // folders[i], which the index sort depends on.
      keys.append(entry.fileName().toLower());
      out.folders.append({entry.absoluteFilePath(), entry.fileName(), modified,
                          PatientsSubFolderListDesktop::_countItems(entry.absoluteFilePath())});
    } else if (entry.isFile() && !entry.fileName().startsWith(QLatin1Char('.'))) {
      // Only visible files count, so a folder whose only files start with a dot is not handed to
      // the files page.
      out.hasVisibleFile = true;
    }
  }
  // By name in lower case, each key made once.
  std::vector<qsizetype> order(size_t(out.folders.size()));
  // The sort orders indexes rather than items, so each lower-case key is compared without being
  // rebuilt.
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so names that are equal in lower case, such as "Scans" and "scans", keep
  // the order entryInfoList returned.
  std::stable_sort(order.begin(), order.end(),
                   [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
  QList<FolderItem> sorted;
  sorted.reserve(out.folders.size());
  // Moving out leaves moved-from items in out.folders, which the next line replaces.
  for (qsizetype i : order) sorted.append(std::move(out.folders[i]));
  out.folders = std::move(sorted);
  return out;
}

}  // namespace

// Takes the shared DriveProvider and BackgroundTaskManager from AppStores; the other constructor
// receives them directly.
PatientsSubFolderListDesktop::PatientsSubFolderListDesktop(QWidget* parent)
    : PatientsSubFolderListDesktop(AppStores::instance().get<DriveProvider>(),
                                   AppStores::instance().get<BackgroundTaskManager>(), parent) {}

PatientsSubFolderListDesktop::PatientsSubFolderListDesktop(DriveProvider& drive,
                                                           BackgroundTaskManager& tasks,
                                                           QWidget* parent)
    : QWidget(parent), drive_(drive), tasks_(tasks) {
  setObjectName(QStringLiteral("PatientsSubFolderListDesktop"));
  // The listing root is read once, here. refreshHeader reads offlinePatientFolder again on each
  // drive change, so the subtitle can follow a change that the listing does not.
  rootPath_ = drive_.offlinePatientFolder();
  buildUi();
  connect(&drive_, &DriveProvider::changed, this, &PatientsSubFolderListDesktop::refreshHeader);
  connect(&tasks_, &BackgroundTaskManager::changed, this,
          &PatientsSubFolderListDesktop::_buildTaskIndicator);
  // This first call shows tasks that already exist before any changed signal arrives.
  _buildTaskIndicator();
  // The returned task is discarded; the listing starts now and finishes on its own.
  _loadFolders();
}

PatientsSubFolderListDesktop::~PatientsSubFolderListDesktop() = default;

// Counts every entry, hidden ones included, and returns 0 for a missing or unreadable folder. It
// is static so the worker-thread listing can call it.
int PatientsSubFolderListDesktop::_countItems(const QString& folderPath) {
  QDir dir(folderPath);
  if (!dir.exists() || !dir.isReadable()) return 0;
  return int(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::NoSort)
                 .size());
}

// ---- Screen --------------------------------------------------------------------

void PatientsSubFolderListDesktop::buildUi() {
  // The search field, selection bar and grid are all created before refreshHeader and
  // refreshContent run at the end, because both methods use them.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(0);
  column->addWidget(_buildHeader());
  column->addSpacing(16);

  search_ = new OfflineSearchField(QStringLiteral("Search subfolders..."), 48, this);
  // Every keystroke filters again and rebinds the visible cards.
  connect(search_, &OfflineSearchField::textChanged, this, [this](const QString& text) {
    searchQuery_ = text;
    refreshContent();
  });
  column->addWidget(search_);

  selectionBar_ = new SelectionBar(this);
  offline_page::bindSelectionBar(selectionBar_, this);
  column->addWidget(selectionBar_);
  column->addSpacing(16);

  content_ =
      offline_page::buildContentStack(this, QStringLiteral("Loading subfolders..."),
                                      OfflineIcon::folder, QStringLiteral("No subfolders found"));

  // create makes an empty OfflineFolderCard for the grid to reuse, and bind fills a card from
  // shown_[index].
  grid_ = new LazyGrid(
      kColumns, kRowHeight, kSpacing,
      [](QWidget* parent) -> QWidget* { return new OfflineFolderCard(parent); },
      [this](QWidget* card, int index) { _buildFolderGridCard(card, index); }, content_.stack);
  content_.stack->addWidget(grid_);
  column->addWidget(content_.stack, 1);
  refreshHeader();
  refreshContent();
}

QWidget* PatientsSubFolderListDesktop::_buildBackButton(QWidget* parent) {
  auto* back = offline_page::buildBackButton(parent);
  connect(back, &QToolButton::clicked, this, [this] { drive_.updatePage(1); });
  return back;
}

QWidget* PatientsSubFolderListDesktop::_buildHeader() {
  QHBoxLayout* row = offline_page::buildHeaderRow(this, QStringLiteral("subfoldersHeader"));
  // buildHeaderRow returns the row's layout; the widget it sits in is the header that this method
  // returns.
  QWidget* header = row->parentWidget();
  row->addWidget(_buildBackButton(header));
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* title = offline_page::headerLabel(header, 20, 700, palette::textTitle);
  title->setText(QStringLiteral("Subfolders Explorer"));
  names->addWidget(title);
  subtitle_ = offline_page::headerLabel(header, 13, 500, palette::textMuted);
  subtitle_->setObjectName(QStringLiteral("subfoldersSubtitle"));
  names->addWidget(subtitle_);
  row->addLayout(names, 1);
  taskIndicator_ = new TaskIndicator(header);
  connect(taskIndicator_, &TaskIndicator::clicked, this,
          &PatientsSubFolderListDesktop::_showTasksPanel);
  row->addWidget(taskIndicator_);
  return header;
}

void PatientsSubFolderListDesktop::refreshHeader() {
  const QString record = drive_.offlinePatientFolder();
  // cleanPath removes a trailing slash, so "/a/b/" becomes "/a/b" and the last part is "b" rather
  // than an empty string.
  const QString last = record.isEmpty() ? QString() : QFileInfo(QDir::cleanPath(record)).fileName();
  // The count is of all listed folders, not of the ones the search shows.
  subtitle_->setText(QStringLiteral("%1 subfolders in %2").arg(folders_.size()).arg(last));
}

void PatientsSubFolderListDesktop::_buildTaskIndicator() {
  offline_page::showTasks(taskIndicator_, tasks_);
  // Folders copied into the record folder appear as their copy completes.
  if (copiesIn_.completedSince(tasks_, rootPath_)) _loadFolders();
}

void PatientsSubFolderListDesktop::refreshContent() {
  // shown_ is rebuilt before setCount, so the rebinding that setCount triggers reads the new list.
  shown_ = _filteredFolders();
  offline_page::showContent(content_, isLoading_, shown_.isEmpty(), !searchQuery_.isEmpty(),
                            QStringLiteral("Create a folder to get started"));
  grid_->setCount(int(shown_.size()));
  offline_page::showSelection(selectionBar_, int(selectedPaths_.size()), isSelectionMode_);
}

void PatientsSubFolderListDesktop::_buildFolderGridCard(QWidget* widget, int index) {
  // Drops any index outside shown_.
  if (index < 0 || index >= shown_.size()) return;
  auto* card = static_cast<OfflineFolderCard*>(widget);
  // The item is copied into each callback, so a callback keeps its folder even after shown_ is
  // replaced.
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

void PatientsSubFolderListDesktop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole page before its children paint.
  p.fillRect(rect(), palette::pageBackground);
}

QString PatientsSubFolderListDesktop::subtitleText() const { return subtitle_->text(); }
QString PatientsSubFolderListDesktop::contentState() const {
  return offline_page::contentState(content_.stack);
}
QString PatientsSubFolderListDesktop::emptyTitle() const { return content_.emptyTitle->text(); }
QString PatientsSubFolderListDesktop::emptySubtitle() const {
  return content_.emptySubtitle->text();
}
// Goes through the QLineEdit, so textChanged runs the same filtering path as typing.
void PatientsSubFolderListDesktop::setSearchText(const QString& text) {
  search_->input()->setText(text);
}

// ---- Listing ---------------------------------------------------------------------

QCoro::Task<void> PatientsSubFolderListDesktop::_loadFolders() {
  // The page can be destroyed while the listing runs; this guard is checked after the await.
  QPointer<PatientsSubFolderListDesktop> self(this);
  isLoading_ = true;
  refreshContent();
  const QString root = rootPath_;
  // For example, load A gets generation 1 and then load B gets 2. When A finishes after B has
  // started, 1 does not equal 2, so A's result is dropped.
  const quint64 generation = ++listingGeneration_;
  // root is a copy, so the worker never reads a member of the page.
  QFuture<Listing> job = QtConcurrent::run(listRecordFolder, root);
  const Listing listing = co_await job;
  if (!self) co_return;
  // A later listing started meanwhile: its result is the newer one.
  if (generation != listingGeneration_) co_return;
  // A missing folder clears the loading state; showContent then decides what the page shows.
  if (!listing.exists) {
    isLoading_ = false;
    refreshContent();
    emit foldersLoaded();
    co_return;
  }
  if (listing.folders.isEmpty() && listing.hasVisibleFile) {
    // Files and no sub-folder: the files page shows this folder. This page
    // keeps its loading state until that page replaces it.
    drive_.setOfflineFolder(rootPath_);
    // A zero-delay timer runs the page change on a later turn of the event loop, after
    // foldersLoaded has been emitted. Because `this` is the timer's context, the change is dropped
    // if the page is destroyed first. It uses the same page number that tapFolder uses after it
    // sets a folder.
    QTimer::singleShot(0, this, [this] { drive_.updatePage(14); });
    emit foldersLoaded();
    co_return;
  }
  // folders_ is set before refreshHeader, which counts it.
  folders_ = listing.folders;
  isLoading_ = false;
  refreshHeader();
  refreshContent();
  emit foldersLoaded();
}

QList<FolderItem> PatientsSubFolderListDesktop::_filteredFolders() const {
  // The match is a case-insensitive substring test; for example the query "Lab" matches "blood
  // labs".
  if (searchQuery_.isEmpty()) return folders_;
  const QString query = searchQuery_.toLower();
  QList<FolderItem> out;
  for (const FolderItem& f : folders_)
    if (f.name.toLower().contains(query)) out.append(f);
  return out;
}

// ---- Selection --------------------------------------------------------------------

void PatientsSubFolderListDesktop::_toggleSelection(const FolderItem& item) {
  offline_page::toggleSelection(selectedPaths_, isSelectionMode_, item.path);
  refreshContent();
}

void PatientsSubFolderListDesktop::_selectAll() {
  QStringList paths;
  // Select all takes only the folders the current search shows.
  for (const FolderItem& f : _filteredFolders()) paths.append(f.path);
  offline_page::selectAll(selectedPaths_, isSelectionMode_, paths);
  refreshContent();
}

void PatientsSubFolderListDesktop::_clearSelection() {
  selectedPaths_.clear();
  // Clearing the selection also leaves selection mode.
  isSelectionMode_ = false;
  refreshContent();
}

// ---- Card actions --------------------------------------------------------------------

void PatientsSubFolderListDesktop::tapFolder(const FolderItem& item) {
  // In selection mode a tap toggles the folder, the same as a long press.
  if (isSelectionMode_) {
    _toggleSelection(item);
    return;
  }
  // The folder is set before the page changes, so the next page reads the new folder.
  drive_.setOfflineFolder(item.path);
  drive_.updatePage(14);
}

void PatientsSubFolderListDesktop::downloadFolder(const FolderItem& item) {
  // The folder is added to the existing selection rather than replacing it. For example, with two
  // folders selected, the download button on a third card queues all three.
  if (!selectedPaths_.contains(item.path)) selectedPaths_.append(item.path);
  _downloadSelected();
}

void PatientsSubFolderListDesktop::deleteFolder(const FolderItem& item) {
  if (!selectedPaths_.contains(item.path)) selectedPaths_.append(item.path);
  _deleteSelected();
}

// ---- Actions ------------------------------------------------------------------------

QCoro::Task<void> PatientsSubFolderListDesktop::_downloadSelected() {
  // Each await is followed by a check of this guard before the page is used.
  QPointer<PatientsSubFolderListDesktop> self(this);
  std::optional<QString> directory;
  try {
    // An exception from the dialog becomes an error toast. An empty optional means no directory
    // was chosen.
    directory = co_await FileDialogs::getDirectoryPath(QStringLiteral("Select Download Location"));
  } catch (const std::exception& e) {
    if (self) messages::toast(this, describeFailure(e), messages::ToastKind::error);
    co_return;
  }
  if (!self) co_return;
  if (!directory) {
    // The selection stays; a card's button may have added to it.
    grid_->refresh();
    co_return;
  }
  // The paths are copied before _clearSelection empties the list.
  const QStringList paths = selectedPaths_;
  tasks_.addDownloadTasks(*directory, paths);
  messages::snackBar(this, QStringLiteral("%1 folders queued for download").arg(paths.size()));
  _clearSelection();
}

QCoro::Task<void> PatientsSubFolderListDesktop::_deleteSelected() {
  QPointer<PatientsSubFolderListDesktop> self(this);
  // The count in the title is taken when the question is asked.
  const QString title = QStringLiteral("Delete %1 folders?").arg(selectedPaths_.size());
  const bool confirmed = co_await CountConfirmDialog::ask(this, title);
  if (!self) co_return;
  if (!confirmed) {
    grid_->refresh();
    co_return;
  }
  const QStringList paths = selectedPaths_;
  // Removal runs on a worker thread; the list it returns goes to reportDeleteFailures.
  QFuture<QStringList> removal = QtConcurrent::run(offline_fs::removeEntries, paths);
  const QStringList failures = co_await removal;
  if (!self) co_return;
  // The selection is cleared whether or not some removals failed.
  _clearSelection();
  offline_page::reportDeleteFailures(failures, this);
  // Lists the folder again so removed folders leave the grid.
  co_await _loadFolders();
}

void PatientsSubFolderListDesktop::_showTasksPanel() { TasksPanelDialog::show(this, tasks_); }

}  // namespace vexo
