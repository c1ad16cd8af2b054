// The drive store: its state, the page state and the storage mode. The drive
// operations live in the drive_provider_*.cpp files beside this one.
#include "controller/drive_provider.h"

#include <ui_engine/ui_channels.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "controller/catalog_store.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

namespace vexo {

using namespace std::chrono_literals;

namespace {
// The cache is emptied on a tick when it holds more than this many entries.
constexpr int kMetadataCacheLimit = 100;
constexpr auto kCacheCleanupInterval = 600s;
}  // namespace

DriveProvider::DriveProvider() {
  retryDelay_ = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); };
  cacheCleanupTimer_.setInterval(kCacheCleanupInterval);
  connect(&cacheCleanupTimer_, &QTimer::timeout, this, &DriveProvider::cleanMetadataCacheTick);
  cacheCleanupTimer_.start();
}

DriveProvider::~DriveProvider() { dispose(); }

void DriveProvider::dispose() {
  cacheCleanupTimer_.stop();
  dropUploadQueue(false);
}

void DriveProvider::cleanMetadataCacheTick() {
  if (metadataCache_.size() <= kMetadataCacheLimit) return;
  metadataCache_.clear();
  log(lcStorage(), QStringLiteral("Metadata cache cleaned"));
}

QString DriveProvider::deviceRootPath() const {
  if (syncRoot_) return *syncRoot_;
  if (deviceRoot_) return *deviceRoot_;
  return QString();
}

QString DriveProvider::workingRoot() const {
  const QString root = deviceRootPath();
  if (root.isEmpty()) throw Exception(QStringLiteral("Device root not initialized"));
  return root;
}

DriveBackend& DriveProvider::storage(StorageBackend backend) {
  if (backend == StorageBackend::cloud) return cloud_;
  return device_;
}

QString DriveProvider::doctorIdText() const {
  const std::optional<qint64> id =
      SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  return id ? QString::number(*id) : QString();
}

void DriveProvider::setLoading(bool loading, bool notifyListeners) {
  isLoading_ = loading;
  if (notifyListeners) notify();
}

QCoro::Task<void> DriveProvider::whileBusy(QString operation, Step step) {
  QPointer<DriveProvider> self(this);
  setLoading(true);
  std::exception_ptr failure;
  try {
    co_await step();
  } catch (const std::exception& e) {
    log(lcStorage(), operation + QStringLiteral(" error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DriveProvider::whileListing(Step step,
                                              std::function<void(const QString&)> report) {
  QPointer<DriveProvider> self(this);
  setLoading(true, false);
  try {
    co_await step();
  } catch (const std::exception& e) {
    report(describeFailure(e));
  }
  if (self) setLoading(false);
}

void DriveProvider::pruneCache(const QString& prefix) {
  for (auto it = metadataCache_.begin(); it != metadataCache_.end();) {
    if (it.key().startsWith(prefix))
      it = metadataCache_.erase(it);
    else
      ++it;
  }
}

// ---- Page state -------------------------------------------------------------

void DriveProvider::updatePage(int page, const QString& fileId, const QString& fileName) {
  PageState::shared().setPage(page, fileId, fileName);
}

void DriveProvider::updateFolderFiles(const QString& folderId, const QString& folderName) {
  PageState::shared().setFolder(folderId, folderName);
}

const QList<Disease>& DriveProvider::diseases() const {
  return CatalogStore::shared().diseaseChoices();
}

void DriveProvider::addDiseases(const QList<Disease>& diseases) {
  CatalogStore::shared().addDiseases(diseases);
}

const std::optional<CategoryData>& DriveProvider::selectedCategory() const {
  return CatalogStore::shared().selectedCategory();
}

void DriveProvider::updateCategoryData(const CategoryData& category) {
  CatalogStore::shared().selectCategory(category);
}

// ---- Storage mode -----------------------------------------------------------

QCoro::Task<void> DriveProvider::changeSwitch(bool offline) {
  isOffline_ = offline;
  SharedPreferences::instance().setBool(QString::fromLatin1(prefs::kDesktopOfflineMode), offline);
  co_await applyOfflineMode(offline);
}

QCoro::Task<void> DriveProvider::hydrateDesktopMode() {
  const bool offline = SharedPreferences::instance()
                           .getBool(QString::fromLatin1(prefs::kDesktopOfflineMode))
                           .value_or(false);
  isOffline_ = offline;
  co_await applyOfflineMode(offline);
}

namespace {

// Switches of the storage mode started; a switch that a later one overtook
// while it looked for the shown folder changes nothing more.
quint64 gModeSwitches = 0;

// Whether the drive folder `path` is there on `backend` (in the cloud: any
// object below it; on the device: a directory, not a link, under `root`). A
// folder that cannot be looked at counts as absent.
QCoro::Task<bool> folderThere(StorageBackend backend, QString root, QString path) {
  if (path.isEmpty()) co_return false;
  try {
    if (backend == StorageBackend::cloud) co_return co_await CloudDriveBackend::folderExists(path);
    if (root.isEmpty()) co_return false;
    const QString directory = drive_path::resolveInside(root, path, true);
    co_return QFileInfo(directory).isDir() && !device_tree::isLink(directory);
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("folderThere error: ") + describeFailure(e));
    co_return false;
  }
}

// Where the page goes when the backend becomes `next`: none to stay,
// std::monostate for home, else the page to open with its arguments. A page
// that shows a drive folder opens again when the folder is on the new
// backend (a folder's files: else its record's folders when that is);
// the offline pages show this computer's folders and go home online.
QCoro::Task<std::optional<PageArguments>> pageAfterSwitch(const PageState& state,
                                                          StorageBackend next, QString root) {
  const PageArguments shown = state.arguments();
  if (const auto* record = std::get_if<page_args::RecordFolders>(&shown)) {
    const page_args::RecordFolders again = *record;
    if (co_await folderThere(next, root, again.folderId)) co_return PageArguments(again);
    co_return PageArguments(std::monostate{});
  }
  if (const auto* folder = std::get_if<page_args::FolderFiles>(&shown)) {
    const page_args::FolderFiles again = *folder;
    const page_args::RecordFolders record{state.folderId(), state.folderName()};
    if (co_await folderThere(next, root, again.folderId)) co_return PageArguments(again);
    if (co_await folderThere(next, root, record.folderId)) co_return PageArguments(record);
    co_return PageArguments(std::monostate{});
  }
  const bool offlinePage = std::holds_alternative<page_args::OfflineSubFolders>(shown) ||
                           std::holds_alternative<page_args::OfflineFolderFiles>(shown);
  if (offlinePage && next == StorageBackend::cloud) co_return PageArguments(std::monostate{});
  co_return std::nullopt;
}

}  // namespace

// A switch of the backend takes the page along: see pageAfterSwitch.
QCoro::Task<void> DriveProvider::applyOfflineMode(bool offline) {
  QPointer<DriveProvider> self(this);
  const quint64 switchNumber = ++gModeSwitches;
  const StorageBackend next = offline ? StorageBackend::device : StorageBackend::cloud;
  // The device's root is known before its folders are looked at.
  if (offline) {
    co_await configureDesktopSyncRoot();
    if (!self) co_return;
  }
  std::optional<PageArguments> page;
  if (next != backend_)
    page = co_await pageAfterSwitch(PageState::shared(), next, deviceRootPath());
  if (!self || switchNumber != gModeSwitches) co_return;
  if (!offline) syncRoot_.reset();
  backend_ = next;
  if (page) {
    std::visit(
        [this](const auto& args) {
          if constexpr (std::is_same_v<std::decay_t<decltype(args)>, std::monostate>)
            PageState::shared().open(MainPage::home);
          else
            PageState::shared().open(args);
        },
        *page);
  }
  notify();
  co_await refreshQuota();
}

void DriveProvider::setBackend(StorageBackend backend) {
  log(lcStorage(), QStringLiteral("SetBackend: ") + toString(backend));
  if (backend != backend_) {
    backend_ = backend;
    metadataCache_.clear();
    notify();
  }
  refreshQuota();  // not waited for
}

QCoro::Task<void> DriveProvider::initDeviceRoot(qint64 doctorId) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString root = base + QStringLiteral("/vexo/") + QString::number(doctorId);
  device_tree::ensureDir(root);
  deviceRoot_ = root;
  log(lcStorage(), QStringLiteral("Device root initialized: ") + root);
  co_return;
}

QCoro::Task<void> DriveProvider::configureDesktopSyncRoot() {
  const QString path = SharedPreferences::instance()
                           .getString(QString::fromLatin1(prefs::kCloudSyncPath))
                           .value_or(QString());
  if (!path.isEmpty() && QFileInfo(path).isDir()) {
    syncRoot_ = path;
    log(lcStorage(), QStringLiteral("Desktop sync root initialized: ") + path);
  } else {
    syncRoot_.reset();
  }
  notify();
  co_return;
}

void DriveProvider::resetSessionState() {
  deviceRoot_.reset();
  forgetListings();
  // No notification: the screens of the session are on their way out, and a
  // main view still shown must not open (and load) another page meanwhile.
  // The next main view reads the state when it is made.
}

void DriveProvider::forgetListings() {
  folders_.reset();
  files_.reset();
  metadataCache_.clear();
}

void DriveProvider::dropUploadQueue(bool notifyListeners) {
  const QList<UploadQueueItem*> queued = uploadQueue_;
  uploadQueue_.clear();
  for (UploadQueueItem* item : queued) item->deleteLater();
  if (notifyListeners) notify();
}

QCoro::Task<void> DriveProvider::cancelRunningUpload() {
  if (runningUploadId_.isEmpty()) co_return;
  const QString running = runningUploadId_;
  runningUploadId_.clear();
  try {
    co_await CloudStorage::cancelUpload(running);
  } catch (const std::exception& e) {
    // The upload may have ended meanwhile.
    log(lcStorage(), QStringLiteral("cancelUpload error: ") + describeFailure(e));
  }
}

QString DriveProvider::recordFolderId(qint64 doctorId, const QString& recordName) {
  return drive_path::recordFolderId(doctorId, recordName);
}

}  // namespace vexo
