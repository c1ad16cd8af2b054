/*
 * Shows one local folder's entries in a lazy card grid and acts on them. _list reads the folder on
 * a worker thread through listFolder. It tags each read with a generation number so that only the
 * latest result lands, then refreshes the header and the grid. refreshShown and bindCard turn the
 * search-filtered list into card fields, whose callbacks come back to selection, opening, download
 * and delete. After a listing, image thumbnails are generated one at a time at the card's drawn
 * size and cached by path. Uploads check every picked name for a clash before queueing a task.
 */
#include "view/home/offline/desktop_sub_folder_files_list.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QFileInfoList>
#include <QFontMetrics>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1Char>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSizePolicy>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "controller/audio_processing_manager.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controller/page_state.h"
#include "controls/drive_file_transfers.h"
#include "controls/lazy_grid.h"
#include "controls/look/icons.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/pdf_renderer.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_backend.h"
#include "services/storage/offline_thumbnails.h"
#include "services/storage/upload_clash.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "view/home/offline/compact_offline_file_grid_card.h"
#include "view/home/offline/offline_file_item.h"
#include "view/home/offline/offline_page_common.h"
#include "view/home/tasks/files_tasks_panel.h"
#include "view/routes.h"

namespace vexo {

namespace {

// Grid geometry: six columns of 165 px rows, 16 px apart. A window at least 980 px wide gets 24 px
// margins instead of 16.
constexpr int kColumns = 6;
constexpr int kRowHeight = 165;
constexpr int kSpacing = 16;
constexpr int kWideFrom = 980;

// The mutex and the gate are function-local statics, so they are built on first use and shared by
// every page and every worker call.
std::mutex& listingGateMutex() {
  static std::mutex m;
  return m;
}

std::function<void(const QString&)>& listingGate() {
  static std::function<void(const QString&)> gate;
  return gate;
}

// The folder's direct entries in display order: folders first, then by name
// in lower case. Names beginning with "." are not listed; an entry whose
// status cannot be read is left out. None when the folder does not exist or
// cannot be listed. Runs on a worker.
std::optional<QList<FileItemPtr>> listFolder(const QString& path) {
  // The gate is copied under the lock and called outside it. Replacing the gate while a listing
  // runs does not touch the copy, and a slow gate does not hold the lock.
  std::function<void(const QString&)> gate;
  {
    std::lock_guard lock(listingGateMutex());
    gate = listingGate();
  }
  if (gate) gate(path);
  // An empty or non-directory path gives nullopt, which _list treats as keeping the previous
  // files.
  if (path.isEmpty() || !QFileInfo(path).isDir()) return std::nullopt;
  QDir dir(path);
  if (!dir.isReadable()) return std::nullopt;
  // Hidden and system entries are included; no sort is asked for because the entries are sorted
  // below.
  const QFileInfoList entries = dir.entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  // Each entry with its sort key, made once rather than on every comparison.
  struct Keyed {
    bool isDirectory;
    QString key;
    FileItemPtr item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  // The set of the app's own temporaries is taken once per listing, not once per entry.
  const OwnTemporaries own = OwnTemporaries::now();
  for (const QFileInfo& entry : entries) {
    if (!entry.exists()) continue;  // a link to nothing: no status
    const QString name = entry.fileName();
    // A link or junction to a directory counts as a file here. It sorts with the files and opens
    // through the preview, not as a folder.
    const bool directory = entry.isDir() && !entry.isSymLink() && !entry.isJunction();
    // The app's own records are not the doctor's files; a name's leading dot
    // hides nothing.
    if (!directory && (isFolderRecord(name) || own.contains(entry.absoluteFilePath()))) continue;
    keyed.push_back({directory, name.toLower(),
                     std::make_shared<FileItem>(entry.absoluteFilePath(), name, directory,
                                                entry.size(), entry.lastModified())});
  }
  // A stable sort: folders first, then by lower-cased name, so "B.txt" comes before "c.txt".
  // Entries with equal keys keep the order the directory gave.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return a.key < b.key;
  });
  QList<FileItemPtr> items;
  items.reserve(qsizetype(keyed.size()));
  for (Keyed& k : keyed) items.append(std::move(k.item));
  return items;
}

QPushButton* headerButton(const QString& label, Icon icon, bool primary, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  // The object name is the label, so "Record" and "Upload" can be found by those names.
  button->setObjectName(label);
  // Primary buttons have white text on the primary colour; the others have primary-coloured text
  // on white with a border.
  const QColor fg = primary ? palette::white : palette::primary;
  button->setIcon(icons::icon(icon, fg, 18));
  button->setIconSize(QSize(18, 18));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::plain(text_styles::buttonLabel()));
  button->setFixedHeight(42);
  button->setStyleSheet(
      primary
          ? palette::sheet(
                QStringLiteral(
                    "QPushButton { color: @white; background: @1; border: none; border-radius: "
                    "10px;"
                    " padding: 0 18px; } QPushButton:hover { background: @richBlackHover; }"),
                {palette::primary})
          : palette::sheet(
                QStringLiteral("QPushButton { color: @1; background: @white; border: 1px solid @2;"
                               " border-radius: 10px; padding: 0 16px; }"
                               " QPushButton:hover { background: @3; }"),
                {palette::primary, palette::border, palette::pageBackground}));
  return button;
}

}  // namespace

// Takes the drive provider and the task manager from AppStores; the other constructor receives
// them directly.
DesktopSubFolderFilesList::DesktopSubFolderFilesList(const page_args::OfflineFolderFiles& args,
                                                     QWidget* parent)
    : DesktopSubFolderFilesList(AppStores::instance().get<DriveProvider>(),
                                AppStores::instance().get<BackgroundTaskManager>(), args, parent) {}

DesktopSubFolderFilesList::DesktopSubFolderFilesList(DriveProvider& drive,
                                                     BackgroundTaskManager& tasks,
                                                     const page_args::OfflineFolderFiles& args,
                                                     QWidget* parent)
    : OfflineListingPage(drive, tasks, parent) {
  setObjectName(QStringLiteral("DesktopSubFolderFilesList"));
  currentPath_ = args.folder;
  recordFolder_ = args.recordFolder;
  setAutoFillBackground(false);
  // The listing is built from the header and one configuration: the search placeholder, loading
  // text, empty-state icon and texts, grid geometry, and the factory that makes every card.
  buildListing(
      buildHeader(),
      {QStringLiteral("Search files and folders..."), QStringLiteral("Loading files..."),
       Icon::folderOpenThin, QStringLiteral("No files found"),
       QStringLiteral("Upload files to get started"), kColumns, kRowHeight, kSpacing,
       [](QWidget* parent) -> QWidget* { return new CompactOfflineFileGridCard(parent); }});
  // Pulling the grid down re-reads the folder with the loading state shown.
  connect(grid_, &LazyGrid::pulledDown, this, [this] { _loadFiles(); });
  applyMargins();
  refreshHeader();
  refreshContent();
  connect(&drive_, &DriveProvider::changed, this, &DesktopSubFolderFilesList::refreshHeader);
  connect(&tasks_, &BackgroundTaskManager::changed, this, [this] { refreshTasks(); });
  // A voice note's recording, transcript and summary show as each is
  // stored here, as they do in the online folder.
  AppStores& stores = AppStores::instance();
  // The connection exists only when an AudioProcessingManager is provided. A stored note re-lists
  // quietly, and only when showsFolder matches.
  if (stores.provided<AudioProcessingManager>())
    connect(&stores.get<AudioProcessingManager>(), &AudioProcessingManager::filesStored, this,
            [this](const QString& folder) {
              if (showsFolder(folder)) _list(true);
            });
  refreshTasks();
  // The first listing starts last, after title_, counts_ and the grid exist, because _list
  // refreshes all of them.
  _loadFiles();
}

DesktopSubFolderFilesList::~DesktopSubFolderFilesList() = default;

QWidget* DesktopSubFolderFilesList::_buildBackButton(QWidget* parent) {
  auto* back = offline_page::buildBackButton(parent);
  connect(back, &QToolButton::clicked, this, &DesktopSubFolderFilesList::goBack);
  return back;
}

QWidget* DesktopSubFolderFilesList::buildHeader() {
  QHBoxLayout* row = offline_page::buildHeaderRow(this, QStringLiteral("filesHeader"));
  QWidget* header = row->parentWidget();
  row->addWidget(_buildBackButton(header));
  auto* badge = new QWidget(header);
  badge->setFixedSize(48, 48);
  badge->setObjectName(QStringLiteral("folderBadge"));
  badge->setStyleSheet(palette::sheet(
      QStringLiteral("#folderBadge { background: @1; border-radius: 12px; border: none; }"),
      {palette::withAlpha(palette::folderIndigo, 0.12)}));
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  badgeRow->addWidget(new IconView(Icon::folderThin, 26, palette::folderIndigo, badge), 0,
                      Qt::AlignCenter);
  row->addWidget(badge);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  title_ = offline_page::headerLabel(header, text_styles::plain(text_styles::dialogTitle()),
                                     palette::textTitle);
  title_->setObjectName(QStringLiteral("filesTitle"));
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  names->addWidget(title_);
  counts_ = offline_page::headerLabel(header, text_styles::plain(text_styles::smallLabel()),
                                      palette::textMuted);
  counts_->setObjectName(QStringLiteral("filesCounts"));
  names->addWidget(counts_);
  row->addLayout(names, 1);
  addTaskIndicator(row, header);
  auto* record = headerButton(QStringLiteral("Record"), Icon::mic, false, header);
  connect(record, &QPushButton::clicked, this, [this] { _recordAudio(); });
  row->addWidget(record);
  auto* upload = headerButton(QStringLiteral("Upload"), Icon::uploadThin, true, header);
  connect(upload, &QPushButton::clicked, this, [this] { _uploadFiles(); });
  row->addWidget(upload);
  return header;
}

void DesktopSubFolderFilesList::applyMargins() {
  const QWidget* top = window();
  // The margin follows the top-level window's width, so the page gets wide margins whenever the
  // window is wide, even if the page itself is narrower.
  const int width = top ? top->width() : this->width();
  const int margin = width >= kWideFrom ? 24 : 16;
  column_->setContentsMargins(margin, 20, margin, 16);
}

void DesktopSubFolderFilesList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyMargins();
  // The title elides to the width it has.
  refreshHeader();
}

void DesktopSubFolderFilesList::refreshHeader() {
  // The title is the last path component; an empty path gives an empty title.
  const QString title = currentPath_.isEmpty() ? QString() : QFileInfo(currentPath_).fileName();
  // The full title is kept in a property because the label shows an elided copy; titleText reads
  // it back.
  title_->setProperty("fullText", title);
  title_->setText(
      QFontMetrics(title_->font()).elidedText(title, Qt::ElideRight, qMax(40, title_->width())));
  int folders = 0;
  for (const FileItemPtr& f : files_)
    if (f->isDirectory) ++folders;
  // The counts cover all of files_, not just the search-filtered entries: 5 entries of which 2 are
  // folders give 5, 2 and 3.
  const int total = int(files_.size());
  const QString dot = QStringLiteral(" \u2022 ");
  counts_->setText(
      count_text::of(total, QStringLiteral("item"), QStringLiteral("items")) + dot +
      count_text::of(folders, QStringLiteral("folder"), QStringLiteral("folders")) + dot +
      count_text::of(total - folders, QStringLiteral("file"), QStringLiteral("files")));
}

int DesktopSubFolderFilesList::refreshShown() {
  // shown_ is the snapshot that bindCard indexes into; its size tells the grid how many cards to
  // make.
  shown_ = _filteredFiles();
  // A PDF shown may be opened next: its renderer starts ahead.
  if (std::any_of(shown_.cbegin(), shown_.cend(), [](const FileItemPtr& f) { return f->isPdf(); }))
    PdfRenderer::prepare();
  return int(shown_.size());
}

void DesktopSubFolderFilesList::bindCard(QWidget* widget, int index) {
  // Every card comes from the factory passed to buildListing, and that factory makes only
  // CompactOfflineFileGridCard.
  auto* card = static_cast<CompactOfflineFileGridCard*>(widget);
  // An out-of-range index leaves the card unchanged.
  if (index < 0 || index >= shown_.size()) return;
  const FileItemPtr entry = shown_[index];
  CompactOfflineFileGridCard::Fields fields;
  fields.file = entry;
  fields.isSelected = selectedPaths_.contains(entry->path);
  fields.isSelectionMode = isSelectionMode_;
  // The callbacks capture the entry's shared pointer, so they act on this entry even after shown_
  // changes. A tap toggles the selection in selection mode and opens the entry otherwise; a long
  // press and the check box always toggle.
  fields.onTap = [this, entry] {
    if (isSelectionMode_)
      _toggleSelection(entry);
    else
      _openFile(entry);
  };
  fields.onLongPress = [this, entry] { _toggleSelection(entry); };
  fields.onSelect = [this, entry] { _toggleSelection(entry); };
  // Download and delete go through _cardAction with the entry's path.
  fields.onDownload = [this, entry] { _cardAction(entry->path, CardAction::download); };
  fields.onDelete = [this, entry] { _cardAction(entry->path, CardAction::remove); };
  card->setFields(std::move(fields));
}

QString DesktopSubFolderFilesList::titleText() const {
  return title_->property("fullText").toString();
}

QString DesktopSubFolderFilesList::countsText() const { return counts_->text(); }

QSize DesktopSubFolderFilesList::thumbnailSize() const {
  // The picture area of a card as the grid lays it out, in device pixels.
  // The grid spans the page's width inside its margins.
  const QMargins margins = column_->contentsMargins();
  int width = this->width() - margins.left() - margins.right();
  if (width <= 0) width = 900;
  // For example, a 1000 px page with 24 px margins leaves 952 px, so (952 − 80) / 6 = 145 px per
  // card. At a device pixel ratio of 2 that gives 290 × 222. Each side is bounded to 48–480 px,
  // and 900 px stands in for a width that is not laid out yet.
  const int cardWidth = (width - (kColumns - 1) * kSpacing) / kColumns;
  const qreal ratio = devicePixelRatioF();
  return QSize(
      qBound(48, int(cardWidth * ratio), 480),
      qBound(48, int((kRowHeight - CompactOfflineFileGridCard::kInfoHeight) * ratio), 480));
}

void DesktopSubFolderFilesList::setListingGate(std::function<void(const QString&)> gate) {
  // The same mutex that listFolder copies the gate under.
  std::lock_guard lock(listingGateMutex());
  listingGate() = std::move(gate);
}

QCoro::Task<void> DesktopSubFolderFilesList::_loadFiles() { co_await _list(false); }

bool DesktopSubFolderFilesList::showsFolder(const QString& folder) const {
  if (folder.isEmpty() || currentPath_.isEmpty()) return false;
  // Both paths are converted to forward slashes and cleaned before they are compared.
  const QString shown = QDir::cleanPath(QDir::fromNativeSeparators(currentPath_));
  const QString stored = QDir::cleanPath(QDir::fromNativeSeparators(folder));
  // A full path, or a drive path below the root the page lies in.
  return shown == stored || shown.endsWith(QLatin1Char('/') + stored);
}

QCoro::Task<void> DesktopSubFolderFilesList::_list(bool quietly) {
  // The page may be destroyed while the worker runs, so self is checked after every await.
  QPointer<DesktopSubFolderFilesList> self(this);
  // Listed again quietly, the grid stays as it is until the new entries
  // are there, scrolled where the user left it.
  if (!quietly) {
    // A non-quiet listing shows the loading state at once.
    isLoading_ = true;
    refreshContent();
  }
  const QString path = currentPath_;
  // The generation is raised before the worker starts. Any later _list raises it again, which
  // makes this call's result stale.
  const quint64 generation = ++listingGeneration_;
  // The listing reads one status per entry, off the UI thread.
  QFuture<std::optional<QList<FileItemPtr>>> job = QtConcurrent::run(listFolder, path);
  // listFolder runs on QtConcurrent's global thread pool while the coroutine waits.
  std::optional<QList<FileItemPtr>> listed = co_await job;
  if (!self) co_return;
  // A later listing started meanwhile (another folder opened, or the same
  // one read again after a change): it ends the loading, this result is
  // dropped.
  if (generation != listingGeneration_) {
    // The stale read reports its own path and leaves isLoading_ and the grid to the newer listing.
    emit listingDropped(path);
    co_return;
  }
  // The scroll position is read before refreshContent rebuilds the grid, and it is restored only
  // for quiet listings.
  const int scrolled = grid()->verticalScrollBar()->value();
  // On nullopt the previous files_ stay; the loading state still ends and the header and grid
  // refresh.
  if (listed) files_ = std::move(*listed);
  isLoading_ = false;
  refreshHeader();
  refreshContent();
  if (quietly) grid()->verticalScrollBar()->setValue(scrolled);
  emit filesLoaded();
  // Thumbnails are walked only after a successful listing.
  if (!listed) co_return;
  // Thumbnails are made at the size the cards are drawn, so the walk waits
  // until the page is on screen.
  if (isVisible())
    _loadThumbnailsInBackground();
  else
    walkWhenShown_ = true;
}

void DesktopSubFolderFilesList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The deferred walk runs once; the flag is cleared before it starts.
  if (!walkWhenShown_) return;
  walkWhenShown_ = false;
  _loadThumbnailsInBackground();
}

QList<FileItemPtr> DesktopSubFolderFilesList::_filteredFiles() const {
  // An empty query returns everything. Otherwise the match is a case-insensitive substring of the
  // name, so "scan" matches "CT_Scan.png".
  if (searchQuery_.isEmpty()) return files_;
  const QString query = searchQuery_.toLower();
  QList<FileItemPtr> out;
  for (const FileItemPtr& f : files_)
    if (f->name.toLower().contains(query)) out.append(f);
  return out;
}

QCoro::Task<void> DesktopSubFolderFilesList::_loadThumbnailsInBackground() {
  QPointer<DesktopSubFolderFilesList> self(this);
  // The walk runs over a copy taken now, so a re-listing that replaces files_ midway does not
  // disturb the loop.
  const QList<FileItemPtr> walk = files_;
  for (const FileItemPtr& entry : walk) {
    if (!self) co_return;
    if (!entry->isImage()) continue;
    // The cache is keyed by path. A cache hit sets the thumbnail only when the entry has none,
    // which avoids a needless grid refresh.
    const auto cached = thumbnailCache_.constFind(entry->path);
    if (cached != thumbnailCache_.constEnd()) {
      if (!entry->thumbnail) {
        entry->setThumbnail(*cached);
        grid_->refresh();
      }
      continue;
    }
    // At the size the cards are drawn now.
    QFuture<std::optional<QByteArray>> job =
        offline_thumbnails::generate(entry->path, thumbnailSize());
    const std::optional<QByteArray> bytes = co_await job;
    // The page may have closed meanwhile: then the result is dropped.
    if (!self) co_return;
    // A failed generation is not cached, so the next walk tries again.
    if (!bytes) continue;
    thumbnailCache_.insert(entry->path, *bytes);
    entry->setThumbnail(*bytes);
    // The grid refreshes after each thumbnail, so cards pick up images as they arrive.
    grid_->refresh();
  }
}

void DesktopSubFolderFilesList::_toggleSelection(const FileItemPtr& entry) {
  toggleSelectionOf(entry->path);
}

void DesktopSubFolderFilesList::_selectAll() {
  QStringList paths;
  // Select all covers only the entries that match the current search.
  for (const FileItemPtr& f : _filteredFiles()) paths.append(f->path);
  selectAllOf(paths);
}

QCoro::Task<void> DesktopSubFolderFilesList::_cardAction(QString path, CardAction action) {
  QPointer<DesktopSubFolderFilesList> self(this);
  // The card's own entry joins the selection without selection mode and
  // without a rebuild, so its card does not show it as selected. When the
  // user cancels, the entry leaves again: a selection the page does not
  // show must never ride along with a later action.
  const bool added = !selectedPaths_.contains(path);
  if (added) selectedPaths_.append(path);
  const bool ran =
      action == CardAction::remove
          ? co_await deleteSelection(deleteTitle())
          : co_await downloadSelection(QStringLiteral("file"), QStringLiteral("files"));
  // The selection is left as it is when the page is gone, when the action ran, or when the path
  // was already selected before this call.
  if (!self || ran || !added) co_return;
  selectedPaths_.removeAll(path);
  refreshContent();
}

QCoro::Task<void> DesktopSubFolderFilesList::_openFile(FileItemPtr entry) {
  QPointer<DesktopSubFolderFilesList> self(this);
  // A folder opens in place: the shared page state takes the new path and this same page lists it.
  if (entry->isDirectory) {
    PageState::shared().setOfflineFolder(entry->path);
    currentPath_ = entry->path;
    refreshHeader();
    co_await _loadFiles();
    co_return;
  }
  std::optional<QVariant> closed;
  const qsizetype dot = entry->name.lastIndexOf(QLatin1Char('.'));
  // The extension is the text after the last dot, lower-cased: "report.CSV" gives "csv", and a
  // name without a dot gives an empty string.
  const QString extension = dot < 0 ? QString() : entry->name.mid(dot + 1).toLower();
  // (Named arguments: a braced temporary inside co_await is not safe with
  // every compiler.)
  if (extension == QLatin1String("csv")) {
    routes::ExcelViewerArgs args{entry->name, entry->path, {}};
    closed = co_await routes::openExcelViewer(this, std::move(args));
  } else {
    routes::FilePreviewArgs args{entry->path, entry->name};
    closed = co_await routes::openFilePreview(this, std::move(args));
  }
  // Nothing is re-read when the page is gone or the viewer returned no value.
  if (!self || !closed) co_return;
  // The editor may have changed or copied the file, the preview deleted it:
  // the folder is read again where the user left it (the search stays).
  const int scrolled = self->grid()->verticalScrollBar()->value();
  co_await self->_loadFiles();
  if (self) self->grid()->verticalScrollBar()->setValue(scrolled);
}

QString DesktopSubFolderFilesList::deleteTitle() const {
  // The count wording comes from count_text for the number of selected paths.
  return QStringLiteral("Delete ") +
         count_text::of(selectedPaths_.size(), QStringLiteral("item"), QStringLiteral("items")) +
         QLatin1Char('?');
}

QCoro::Task<void> DesktopSubFolderFilesList::_deleteSelected() {
  co_await deleteSelection(deleteTitle());
}

QCoro::Task<void> DesktopSubFolderFilesList::_downloadSelected() {
  co_await downloadSelection(QStringLiteral("file"), QStringLiteral("files"));
}

QCoro::Task<void> DesktopSubFolderFilesList::_uploadFiles() {
  QPointer<DesktopSubFolderFilesList> self(this);
  QStringList picked;
  try {
    // A failure of the file dialog ends the upload with an error toast.
    picked = co_await FileDialogs::openFiles();
  } catch (const std::exception& e) {
    if (self) messages::toast(this, describeFailure(e), messages::ToastKind::error);
    co_return;
  }
  if (!self || picked.isEmpty()) co_return;
  // A name the folder has is never replaced unasked: the same bytes are not
  // copied again, a different file is replaced or kept beside it as the
  // doctor says.
  const QString folder = currentPath_;
  int queued = 0;
  QStringList alreadyThere;
  QStringList leftOut;
  for (const QString& path : picked) {
    const QString name = QFileInfo(path).fileName();
    const QString target = QDir(folder).filePath(name);
    // A name counts as taken if it exists on disk or if an active task already targets that path.
    const bool taken = device_tree::present(target) || self->copyPending(target);
    if (!taken) {
      tasks_.addUploadTasks(folder, {path});
      ++queued;
      continue;
    }
    // The file picked from this very folder is its own copy.
    if (device_tree::sameEntry(path, target) || co_await upload_clash::sameFiles(path, target)) {
      if (!self) co_return;
      alreadyThere.append(name);
      continue;
    }
    if (!self) co_return;
    // freeName tries candidate names until one is neither on disk nor the target of a pending
    // copy.
    const QString keptName = upload_clash::freeName(name, [&](const QString& candidate) {
      const QString place = QDir(folder).filePath(candidate);
      return device_tree::present(place) || copyPending(place);
    });
    // The user decides for each clashing file: skip it, keep both under keptName, or otherwise
    // upload it under its own name.
    const ClashAnswer answer = co_await askUploadClash(this, name, keptName);
    if (!self) co_return;
    if (answer == ClashAnswer::skip) {
      leftOut.append(name);
      continue;
    }
    if (answer == ClashAnswer::keepBoth)
      tasks_.addUploadTask(folder, path, keptName);
    else
      tasks_.addUploadTasks(folder, {path});
    ++queued;
  }
  // One snack bar sums up all three outcomes, joined by "; ".
  QStringList told;
  if (queued > 0)
    told.append(count_text::of(queued, QStringLiteral("file"), QStringLiteral("files")) +
                QStringLiteral(" queued for upload"));
  if (!alreadyThere.isEmpty())
    told.append(alreadyThere.size() == 1
                    ? QStringLiteral("%1 is already in this folder").arg(alreadyThere.first())
                    : QStringLiteral("%1 are already in this folder")
                          .arg(count_text::of(alreadyThere.size(), QStringLiteral("file"),
                                              QStringLiteral("files"))));
  if (!leftOut.isEmpty())
    told.append(leftOut.size() == 1
                    ? QStringLiteral("%1 was not uploaded").arg(leftOut.first())
                    : QStringLiteral("%1 were not uploaded")
                          .arg(count_text::of(leftOut.size(), QStringLiteral("file"),
                                              QStringLiteral("files"))));
  if (!told.isEmpty()) messages::snackBar(this, told.join(QStringLiteral("; ")));
}

bool DesktopSubFolderFilesList::copyPending(const QString& destination) const {
  for (const BackgroundTaskRef& task : tasks_.activeTasks())
    if (task->destination == destination) return true;
  return false;
}

QCoro::Task<void> DesktopSubFolderFilesList::_recordAudio() {
  QPointer<DesktopSubFolderFilesList> self(this);
  routes::AudioRecorderArgs args{currentPath_};
  const std::optional<QVariant> result = co_await routes::openAudioRecorder(this, std::move(args));
  if (!self || !result) co_return;
  // The folder is re-listed only when the recorder returned a bool that is true; any other result
  // leaves the listing as it is.
  if (result->typeId() == QMetaType::Bool && result->toBool()) co_await self->_loadFiles();
}

void DesktopSubFolderFilesList::_showTasksPanel() { FilesTasksPanel::show(this, tasks_); }

int DesktopSubFolderFilesList::backTarget() const {
  const QString& record = recordFolder_;
  // Returns 13 when the record folder is empty, missing or unreadable, or has any subdirectory;
  // returns 1 only for a readable record folder with no subdirectories.
  if (record.isEmpty() || !QFileInfo(record).isDir()) return 13;
  QDir dir(record);
  if (!dir.isReadable()) return 13;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries)
    if (entry.isDir()) return 13;
  return 1;
}

void DesktopSubFolderFilesList::goBack() {
  // On a match with main_page::numberOf for offlineSubFolders, the sub-folders page opens for the
  // record folder; otherwise the home page opens.
  if (backTarget() == main_page::numberOf(MainPage::offlineSubFolders))
    PageState::shared().open(page_args::OfflineSubFolders{recordFolder_});
  else
    PageState::shared().open(MainPage::home);
}

}  // namespace vexo
