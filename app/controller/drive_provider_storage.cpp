// The storage figures, the copy of the cloud tree to the desktop sync folder
// and the folder and file listings.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "controller/drive_provider.h"
#include "services/platform/cloud_auth.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

namespace vexo {
namespace {

// The total shown is always 15 GB, whatever the store holds.
constexpr double kTotalGb = 15.0;
// Example: 3221225472 bytes divide to 3.00.
constexpr double kGb = 1073741824.0;  // 2^30 bytes
// kQuotaGroup is the batch size for metadata requests when summing the cloud tree; kMetadataGroup
// is the batch size when filling the items of a listing.
constexpr int kQuotaGroup = 10;
constexpr int kMetadataGroup = 5;
// At most this many metadata requests of one listing in flight, so that
// requests waiting for a connection do not run into their time-out.
constexpr int kListingParallel = 8;

// "D1/Ann/a.pdf" gives "a.pdf", a name with no slash comes back whole, and a trailing slash gives
// an empty string.
QString lastSegment(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// Names that the older file listing hides: markers, folder descriptions and
// the transcript and summary files beside an audio note.
bool hiddenInOlderListing(const QString& name) {
  // The newer device listing hides only ".keep"; the cloud listing of listFilesInFolder and the
  // older device listing hide all four kinds.
  return name == QLatin1String(".keep") || name == QLatin1String(".meta.json") ||
         name.endsWith(QLatin1String(".transcript.txt")) ||
         name.endsWith(QLatin1String(".summary.md"));
}

// Any failure becomes an empty value, logged only when `report` is set.
QCoro::Task<std::optional<StorageObjectMetadata>> metadataOrNone(QString path, bool report) {
  try {
    co_return co_await DesktopStorageRest::metadata(path);
  } catch (const std::exception& e) {
    if (report)
      log(QStringLiteral("DEBUG: REST metadata error for %1: %2").arg(path, describeFailure(e)));
  }
  co_return std::nullopt;
}

// The metadata of every name, `parallel` requests at a time.
QCoro::Task<QList<std::optional<StorageObjectMetadata>>> metadataOfAll(QStringList names,
                                                                       int parallel, bool report) {
  QList<std::optional<StorageObjectMetadata>> result;
  // QCoro tasks start when created, so all requests of a group are in flight before the first
  // await. Results are appended in order, so result[i] belongs to names[i]. Example: 20 names at 8
  // give groups of 8, 8 and 4.
  for (const QStringList& group : DriveProvider::_chunkList(names, parallel)) {
    std::vector<QCoro::Task<std::optional<StorageObjectMetadata>>> running;
    running.reserve(size_t(group.size()));
    for (const QString& name : group) running.push_back(metadataOrNone(name, report));
    for (auto& task : running) result.append(co_await std::move(task));
  }
  co_return result;
}

// Newest first by keys computed once per item (an item without a time has
// the key 0, the start of the epoch).
void sortNewestFirst(StorageItemList* items, const std::vector<qint64>& keys) {
  // Indices are sorted instead of items so each item keeps its precomputed key; stable_sort keeps
  // equal keys in listing order. Example: keys [5, 9, 5] give the order [1, 0, 2].
  std::vector<qsizetype> order(size_t(items->size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
  std::stable_sort(order.begin(), order.end(),
                   [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] > keys[size_t(b)]; });
  StorageItemList sorted;
  sorted.reserve(items->size());
  for (const qsizetype i : order) sorted.append(items->at(i));
  *items = std::move(sorted);
}

// Runs on a worker: the items of a device folder's listing, ready to show,
// each path relative to the root. The older listing hides more names, needs
// every file's status and is sorted newest first.
StorageItemList deviceItems(const QString& directory, const QString& path, bool olderListing) {
  const QList<device_tree::FileEntry> files = device_tree::scanFiles(directory);
  StorageItemList items;
  std::vector<qint64> keys;
  items.reserve(files.size());
  for (const device_tree::FileEntry& file : files) {
    if (olderListing ? hiddenInOlderListing(file.name) : file.name == QLatin1String(".keep"))
      continue;
    // The older listing refuses a file without a modification time instead of showing it.
    if (olderListing && !file.modified)
      throw Exception(QStringLiteral("Cannot read the status of ") + directory + QLatin1Char('/') +
                      file.name);
    auto item = std::make_shared<StorageItem>();
    item->name = file.name;
    item->path = path.isEmpty() ? file.name : path + QLatin1Char('/') + file.name;
    item->updated = file.modified;
    item->size = file.size;
    // The older listing marks its items as already having metadata, since the scan supplied the
    // time and size.
    item->hasMetadata = olderListing;
    items.append(std::move(item));
    // Keys are pushed only for items kept, so keys[i] matches items[i].
    keys.push_back(file.sortKey);
  }
  if (olderListing) sortNewestFirst(&items, keys);
  return items;
}

// The device listing, scanned on a worker.
QCoro::Task<StorageItemList> listDeviceItems(QString directory, QString path, bool olderListing) {
  // The worker fills a shared list because the job is a copyable std::function; the coroutine
  // reads the list after the worker finishes.
  auto items = std::make_shared<StorageItemList>();
  std::function<void()> job = [directory, path, olderListing, items] {
    *items = deviceItems(directory, path, olderListing);
  };
  co_await device_tree::onWorker(std::move(job));
  co_return std::move(*items);
}

}  // namespace

// ---- Storage quota ------------------------------------------------------------------

QCoro::Task<void> DriveProvider::refreshQuota() {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  log(QStringLiteral("refreshQuota - Backend: ") + toString(backend));
  if (backend == StorageBackend::cloud) {
    const QString doctorId = doctorIdText();
    // Without a signed-in doctor the quota shows 0 of 0.
    if (doctorId.isEmpty()) {
      // Nobody is signed in: there is no tree to measure.
      _setFallbackQuota();
      co_return;
    }
    co_await storageQuotaFirebase(doctorId);
    co_return;
  }
  // On the device the root is set up from the stored doctor id when missing. A setup failure is
  // logged and the size is measured anyway.
  if (!deviceRoot_) {
    const std::optional<qint64> id =
        SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
    if (id) {
      try {
        co_await initDeviceRoot(*id);
      } catch (const std::exception& e) {
        log(QStringLiteral("initDeviceRoot error: ") + describeFailure(e));
      }
    }
  }
  if (!self) co_return;
  co_await storageQuotaDevice();
}

// `path` is the cloud root to sum. _sumBytesRecursiveRest turns a listing failure into 0, so such
// a failure shows as 0.00 used. Only a thrown error reaches the fallback, after the signed-in
// user's uid, or "NULL", is logged.
QCoro::Task<void> DriveProvider::storageQuotaFirebase(QString path) {
  QPointer<DriveProvider> self(this);
  log(QStringLiteral("storageQuotaFirebase"));
  QString error;
  try {
    const qint64 bytes = co_await _sumBytesRecursiveRest(path);
    if (!self) co_return;
    const double used = double(bytes) / kGb;
    // "Left" is clamped at zero and only logged: 16 GB used logs 0.00 left.
    const double left = std::max(0.0, kTotalGb - used);
    totalStorageText_ = QStringLiteral("15");
    usedStorageText_ = twoDecimals(used);
    log(QStringLiteral("Cloud Storage - Total: 15.0 GB, Used: %1 GB, Left: %2 GB")
            .arg(twoDecimals(used), twoDecimals(left)));
    notify();
    co_return;
  } catch (const std::exception& e) {
    error = describeFailure(e);
  }
  QString uid = QStringLiteral("NULL");
  try {
    if (const std::optional<CloudUser> user = co_await CloudAuth::currentUser()) uid = user->uid;
  } catch (const std::exception&) {
  }
  log(QStringLiteral("[VEXO][quota] storageQuotaFirebase ERROR: %1 (firebaseUid=%2)")
          .arg(error, uid));
  log(QStringLiteral("storageQuotaFirebase error: ") + error);
  if (self) _setFallbackQuota();
}

QCoro::Task<void> DriveProvider::storageQuotaDevice() {
  QPointer<DriveProvider> self(this);
  log(QStringLiteral("storageQuotaDevice"));
  try {
    const QString root = workingRoot();
    const double bytes = co_await _dirSizeBytes(root);
    if (!self) co_return;
    const double used = bytes / kGb;
    // Left is kept between 0 and 15 GB and, as above, only logged.
    const double left = std::clamp(kTotalGb - used, 0.0, kTotalGb);
    totalStorageText_ = QStringLiteral("15");
    usedStorageText_ = twoDecimals(used);
    log(QStringLiteral("Device Storage - Total: 15.0 GB, Used: %1 GB, Left: %2 GB")
            .arg(twoDecimals(used), twoDecimals(left)));
    notify();
  } catch (const std::exception& e) {
    log(QStringLiteral("storageQuotaDevice error: ") + describeFailure(e));
    if (self) _setFallbackQuota();
  }
}

// Both figures become "0", which marks that no figure could be read.
void DriveProvider::_setFallbackQuota() {
  usedStorageText_ = QStringLiteral("0");
  totalStorageText_ = QStringLiteral("0");
  notify();
}

QCoro::Task<double> DriveProvider::_dirSizeBytes(QString dir) {
  QString error;
  // An error is only logged; whatever byte count the walk returned is used anyway.
  const double bytes = co_await device_tree::treeSizeBytes(dir, &error);
  if (!error.isEmpty()) log(QStringLiteral("Error calculating directory size: ") + error);
  co_return bytes;
}

// .keep markers are left out of the sum, and a failed metadata request or a missing size adds 0.
// Each group of 10 is passed to metadataOfAll with a limit of 10, so a whole group runs at once.
QCoro::Task<qint64> DriveProvider::_sumBytesRecursiveRest(QString path) {
  QStringList names;
  try {
    names = co_await DesktopStorageRest::listAllRecursive(path);
  } catch (const std::exception& e) {
    log(QStringLiteral("_sumBytesRecursiveRest error: ") + describeFailure(e));
    co_return 0;
  }
  names.removeIf([](const QString& name) { return lastSegment(name) == QLatin1String(".keep"); });
  qint64 sum = 0;
  for (const QStringList& group : _chunkList(names, kQuotaGroup)) {
    const QList<std::optional<StorageObjectMetadata>> metas =
        co_await metadataOfAll(group, kQuotaGroup, false);
    for (const auto& meta : metas)
      if (meta && meta->size) sum += *meta->size;
  }
  co_return sum;
}

// ---- Copy of the cloud tree ---------------------------------------------------------

QCoro::Task<void> DriveProvider::syncCloudTreeToDesktop(QString target) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  try {
    device_tree::ensureDir(target);
    if (backend == StorageBackend::cloud) {
      const QString doctorId = doctorIdText();
      if (doctorId.isEmpty()) throw Exception(QStringLiteral("No doctor signed in"));
      // Only sub-folders of the doctor's root are downloaded; objects lying directly in the root
      // are not.
      const StorageListResult root = co_await DesktopStorageRest::list(doctorId);
      for (const QString& folder : root.prefixes) co_await _downloadFolderRecRest(folder, target);
    } else {
      const QString root = workingRoot();
      // A target inside the drive folder would copy its own output again and again.
      if (drive_path::isInside(root, target) || drive_path::isInside(target, root))
        throw Exception(QStringLiteral("The target folder and the drive folder overlap: ") +
                        target);
      // The device tree is copied as a whole instead of being walked level by level as in the
      // cloud branch.
      co_await _copyDirRecursively(root, target);
    }
    log(QStringLiteral("Sync completed to: ") + target);
  } catch (const std::exception& e) {
    log(QStringLiteral("syncCloudTreeToDesktop error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  // The loading flag is cleared before any rethrow, unless the provider is gone.
  if (self) setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

// A bad folder name skips only that subtree. A listing or folder-creation failure is rethrown and
// ends the whole sync, while each file's own failure is only logged. Sub-folders are walked depth
// first.
QCoro::Task<void> DriveProvider::_downloadFolderRecRest(QString cloudFolder, QString localParent) {
  // The folder's name becomes a folder on disk: it must be a plain name.
  const QString folderName = lastSegment(cloudFolder);
  try {
    drive_path::checkedName(folderName);
  } catch (const std::exception& e) {
    log(QStringLiteral("Failed to download %1: %2").arg(cloudFolder, describeFailure(e)));
    co_return;
  }
  StorageListResult level;
  QString local;
  try {
    level = co_await DesktopStorageRest::list(cloudFolder);
    local = drive_path::resolveInside(localParent, folderName);
    device_tree::ensureDir(local);
  } catch (const std::exception& e) {
    log(QStringLiteral("_downloadFolderRecRest error for %1: %2")
            .arg(cloudFolder, describeFailure(e)));
    throw;
  }
  for (const QString& name : level.items) {
    const QString fileName = lastSegment(name);
    if (fileName == QLatin1String(".keep")) continue;
    try {
      const QString destination =
          drive_path::resolveInside(local, drive_path::checkedName(fileName));
      co_await DesktopStorageRest::downloadToFile(name, destination);
    } catch (const std::exception& e) {
      log(QStringLiteral("Failed to download %1: %2").arg(name, describeFailure(e)));
    }
  }
  for (const QString& sub : level.prefixes) co_await _downloadFolderRecRest(sub, local);
}

QCoro::Task<void> DriveProvider::_copyDirRecursively(QString source, QString target) {
  co_await device_tree::copyTree(source, target);
}

// ---- Listings -------------------------------------------------------------------------

QCoro::Task<void> DriveProvider::folderInPatientsDesktop(QString path) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  const quint64 ticket = ++foldersListings_;
  setLoading(true, false);
  try {
    drive_path::checkedOrEmpty(path);
    QList<StorageFolder> result;
    if (backend == StorageBackend::cloud) {
      const StorageListResult level = co_await DesktopStorageRest::list(path);
      for (const QString& prefix : level.prefixes) result.append({lastSegment(prefix), prefix});
    } else {
      const QString directory = devicePath(path);
      const QStringList names = co_await device_tree::listDirs(directory);
      for (const QString& name : names)
        result.append({name, path.isEmpty() ? name : path + QLatin1Char('/') + name});
    }
    if (!self) co_return;
    if (ticket > foldersShown_) {
      folders_ = result;
      foldersShown_ = ticket;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][folders] listAll ERROR: ") + describeFailure(e));
    log(QStringLiteral("folderInPatientsDesktop error: ") + describeFailure(e));
  }
  if (self) setLoading(false);
}

// The ticket counter is shared with listFilesInFolder, so the newer of either listing wins. A file
// whose metadata fails still counts as having metadata, without time or size, so
// _loadMetadataForItem won't ask again.
QCoro::Task<void> DriveProvider::filesInFolderDesktop(QString path) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  const quint64 ticket = ++filesListings_;
  setLoading(true, false);
  log(QStringLiteral("DEBUG: filesInFolderDesktop called for folderPath: '%1'").arg(path));
  notify();
  try {
    drive_path::checkedOrEmpty(path);
    StorageItemList result;
    if (backend == StorageBackend::cloud) {
      log(QStringLiteral("DEBUG: filesInFolderDesktop Cloud Mode. ref: '%1'").arg(path));
      const StorageListResult level = co_await DesktopStorageRest::list(path);
      log(QStringLiteral("DEBUG: filesInFolderDesktop found %1 items.").arg(level.items.size()));
      QStringList kept;
      for (const QString& name : level.items)
        if (lastSegment(name) != QLatin1String(".keep")) kept.append(name);
      // At most 8 metadata requests are in flight at once, and the results line up with `kept` by
      // index.
      const QList<std::optional<StorageObjectMetadata>> metas =
          co_await metadataOfAll(kept, kListingParallel, true);
      for (qsizetype i = 0; i < kept.size(); ++i) {
        auto item = std::make_shared<StorageItem>();
        item->name = lastSegment(kept.at(i));
        item->path = kept.at(i);
        item->hasMetadata = true;
        if (const auto& meta = metas.at(i)) {
          item->updated = meta->updated;
          item->size = meta->size;
          item->downloadUrl = meta->downloadUrl;
        }
        result.append(item);
      }
    } else {
      const QString directory = devicePath(path);
      log(QStringLiteral("DEBUG: filesInFolderDesktop Local Mode. Directory: '%1'").arg(directory));
      result = co_await listDeviceItems(directory, path, false);
    }
    if (!self) co_return;
    if (ticket > filesShown_) {
      files_ = result;
      filesShown_ = ticket;
      log(QStringLiteral("DEBUG: filesInFolderDesktop loaded %1 files successfully.")
              .arg(result.size()));
    } else {
      log(QStringLiteral("DEBUG: filesInFolderDesktop result for '%1' dropped: a newer listing "
                         "is shown")
              .arg(path));
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("DEBUG: filesInFolderDesktop error: %1\n").arg(describeFailure(e)));
    log(QStringLiteral("filesInFolderDesktop error: ") + describeFailure(e));
  }
  if (self) setLoading(false);
}

// Cloud items arrive bare, without time or size. With loadMetadata they are filled in afterwards
// in groups, and the view is notified after each group.
QCoro::Task<void> DriveProvider::listFilesInFolder(QString path, bool loadMetadata) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  const quint64 ticket = ++filesListings_;
  setLoading(true, false);
  try {
    drive_path::checkedOrEmpty(path);
    StorageItemList result;
    if (backend == StorageBackend::cloud) {
      const CloudStorageListing level = co_await CloudStorage::listAll(path);
      for (const QString& fullPath : level.items) {
        const QString name = lastSegment(fullPath);
        if (hiddenInOlderListing(name)) continue;
        auto item = std::make_shared<StorageItem>();
        item->name = name;
        item->path = fullPath;
        result.append(item);
      }
      // No item has a time before its metadata arrives: sorted newest
      // first, the listing's order stands.
    } else {
      // Sorted newest first on the worker.
      result = co_await listDeviceItems(devicePath(path), path, true);
    }
    if (!self) co_return;
    if (ticket > filesShown_) {
      files_ = result;
      filesShown_ = ticket;
      notify();
      // This isn't awaited, so the listing's loading flag can clear while metadata still arrives.
      if (loadMetadata && backend == StorageBackend::cloud) _loadMetadataForItems(result);
      log(QStringLiteral("Listed %1 files in %2").arg(result.size()).arg(path));
    } else {
      log(QStringLiteral("listFilesInFolder result for %1 dropped: a newer listing is shown")
              .arg(path));
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("listFilesInFolder error: ") + describeFailure(e));
  }
  if (self) setLoading(false);
}

// Each group of 5 starts together, and a notify after each group lets the view fill in bit by bit.
// It stops once the provider is gone.
QCoro::Task<void> DriveProvider::_loadMetadataForItems(StorageItemList items) {
  QPointer<DriveProvider> self(this);
  for (const StorageItemList& group : _chunkList(items, kMetadataGroup)) {
    std::vector<QCoro::Task<void>> running;
    for (const StorageItemPtr& item : group) running.push_back(_loadMetadataForItem(item));
    for (auto& task : running) co_await std::move(task);
    if (!self) co_return;
    notify();
  }
}

// Metadata is cached by path so a repeated listing doesn't fetch it again; deleteFileByPath and
// updateFileName drop stale entries.
QCoro::Task<void> DriveProvider::_loadMetadataForItem(StorageItemPtr item) {
  if (item->hasMetadata) co_return;
  QPointer<DriveProvider> self(this);
  try {
    CloudStorageObject meta;
    if (metadataCache_.contains(item->path)) {
      meta = metadataCache_.value(item->path);
    } else {
      meta = co_await CloudStorage::getMetadata(item->path);
      if (!self) co_return;
      metadataCache_.insert(item->path, meta);
    }
    const qint64 size = meta.size.value_or(0);
    item->size = size;
    // Sizes are shown in MiB: 5242880 bytes give "5.00 MB", and a missing size gives "0.00 MB".
    item->sizeText = QString::number(double(size) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    // With no update time the creation time is used, and with neither, the current time.
    item->updated = meta.updated.isValid()       ? meta.updated
                    : meta.timeCreated.isValid() ? meta.timeCreated
                                                 : QDateTime::currentDateTime();
    item->hasMetadata = true;
  } catch (const std::exception& e) {
    // A failed item keeps hasMetadata false, so a later load tries it again.
    log(QStringLiteral("Error loading metadata for %1: %2").arg(item->name, describeFailure(e)));
  }
}

}  // namespace vexo
