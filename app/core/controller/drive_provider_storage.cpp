// The storage figures, the copy of the drive to the desktop sync folder and
// the folder and file listings.
#include <vector>

#include "controller/drive_provider.h"
#include "services/platform/cloud_auth.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

namespace vexo {
namespace {

// The total is a fixed 15 GB shown for both backends, not a figure read from the service.
constexpr double kTotalGb = 15.0;
constexpr double kGb = 1073741824.0;  // 2^30 bytes
// Metadata is requested for this many items at a time.
constexpr int kMetadataGroup = 5;

// The value is rounded to two decimals: 1.234 gives "1.23" and 0.5 gives "0.50".
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

}  // namespace

// ---- Storage quota ------------------------------------------------------------------

QCoro::Task<void> DriveProvider::refreshQuota() {
  QPointer<DriveProvider> self(this);
  // The backend is read once, so a switch made during an await does not change which branch runs.
  const StorageBackend backend = backend_;
  log(lcStorage(), QStringLiteral("refreshQuota - Backend: ") + toString(backend));
  if (backend == StorageBackend::cloud) {
    const QString doctorId = doctorIdText();
    if (doctorId.isEmpty()) {
      // Nobody is signed in: there is no tree to measure.
      _setFallbackQuota();
      co_return;
    }
    co_await storageQuotaFirebase(doctorId);
    co_return;
  }
  // The device root is set up on demand from the stored doctor id. A failure is only logged, and
  // the quota is still measured afterwards; that measurement then reaches the fallback if it
  // fails.
  if (!deviceRoot_) {
    const std::optional<qint64> id =
        SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
    if (id) {
      try {
        co_await initDeviceRoot(*id);
      } catch (const std::exception& e) {
        log(lcStorage(), QStringLiteral("initDeviceRoot error: ") + describeFailure(e));
      }
    }
  }
  if (!self) co_return;
  co_await storageQuotaDevice();
}

QCoro::Task<void> DriveProvider::storageQuotaFirebase(QString path) {
  QPointer<DriveProvider> self(this);
  log(lcStorage(), QStringLiteral("storageQuotaFirebase"));
  QString error;
  try {
    // For example, 3221225472 bytes divided by 2^30 is 3.0, giving used "3.00" and left "12.00".
    // Use above 15 GB leaves 0 rather than a negative figure.
    const qint64 bytes = co_await CloudDriveBackend::usedBytes(path);
    if (!self) co_return;
    const double used = double(bytes) / kGb;
    const double left = std::max(0.0, kTotalGb - used);
    // The total text is set to "15" together with the used figure, and a single notify publishes
    // both.
    totalStorageText_ = QStringLiteral("15");
    usedStorageText_ = twoDecimals(used);
    log(lcStorage(), QStringLiteral("Cloud Storage - Total: 15.0 GB, Used: %1 GB, Left: %2 GB")
                         .arg(twoDecimals(used), twoDecimals(left)));
    notify();
    co_return;
  } catch (const std::exception& e) {
    error = describeFailure(e);
  }
  // The signed-in uid is looked up for the error log only. It stays "NULL" when there is no user
  // or the lookup itself fails.
  QString uid = QStringLiteral("NULL");
  try {
    if (const std::optional<CloudUser> user = co_await CloudAuth::currentUser()) uid = user->uid;
  } catch (const std::exception&) {
  }
  log(lcStorage(), QStringLiteral("[VEXO][quota] storageQuotaFirebase ERROR: %1 (firebaseUid=%2)")
                       .arg(error, uid));
  log(lcStorage(), QStringLiteral("storageQuotaFirebase error: ") + error);
  // The fallback figures are set only while the provider still exists.
  if (self) _setFallbackQuota();
}

QCoro::Task<void> DriveProvider::storageQuotaDevice() {
  QPointer<DriveProvider> self(this);
  log(lcStorage(), QStringLiteral("storageQuotaDevice"));
  try {
    const double bytes = co_await device_.usedBytes();
    if (!self) co_return;
    const double used = bytes / kGb;
    // The clamp also caps what is left at 15, which the cloud branch does not do.
    const double left = std::clamp(kTotalGb - used, 0.0, kTotalGb);
    totalStorageText_ = QStringLiteral("15");
    usedStorageText_ = twoDecimals(used);
    log(lcStorage(), QStringLiteral("Device Storage - Total: 15.0 GB, Used: %1 GB, Left: %2 GB")
                         .arg(twoDecimals(used), twoDecimals(left)));
    notify();
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("storageQuotaDevice error: ") + describeFailure(e));
    if (self) _setFallbackQuota();
  }
}

// Both figures become "0", the same result whether nobody is signed in or measuring failed.
void DriveProvider::_setFallbackQuota() {
  usedStorageText_ = QStringLiteral("0");
  totalStorageText_ = QStringLiteral("0");
  notify();
}

// ---- Copy of the drive to the desktop -------------------------------------------------

QCoro::Task<void> DriveProvider::syncCloudTreeToDesktop(QString target) {
  const StorageBackend backend = backend_;
  Step step = [this, backend, target]() -> QCoro::Task<void> {
    // The target folder is ensured before either branch, so even a failed cloud sync leaves it in
    // place.
    device_tree::ensureDir(target);
    if (backend == StorageBackend::cloud) {
      const QString doctorId = doctorIdText();
      // Throwing inside the step hands the missing-doctor case to whileBusy like any other
      // failure.
      if (doctorId.isEmpty()) throw Exception(QStringLiteral("No doctor signed in"));
      co_await CloudDriveBackend::downloadTree(doctorId, target);
    } else {
      co_await device_.copyTreeTo(target);
    }
    log(lcStorage(), QStringLiteral("Sync completed to: ") + target);
  };
  co_await whileBusy(QStringLiteral("syncCloudTreeToDesktop"), std::move(step));
}

// ---- Listings -------------------------------------------------------------------------

QCoro::Task<void> DriveProvider::folderInPatientsDesktop(QString path) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  // Each call takes the next ticket, and a result is shown only if no later call's result is
  // already shown. For example, if call 7 finishes after call 8, then 7 is not greater than
  // foldersShown_ (8) and its result is dropped.
  const quint64 ticket = ++foldersListings_;
  Step step = [this, self, &store, path, ticket]() -> QCoro::Task<void> {
    drive_path::checkedOrEmpty(path);
    const QList<StorageFolder> result = co_await store.listFolders(path);
    if (!self) co_return;
    if (ticket > foldersShown_) {
      folders_ = result;
      foldersShown_ = ticket;
    }
  };
  // Listing errors go to this handler, which logs each error under two prefixes.
  co_await whileListing(std::move(step), [](const QString& error) {
    log(lcStorage(), QStringLiteral("[VEXO][folders] listAll ERROR: ") + error);
    log(lcStorage(), QStringLiteral("folderInPatientsDesktop error: ") + error);
  });
}

QCoro::Task<void> DriveProvider::filesInFolderDesktop(QString path) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  // This counter is shared with listFilesInFolder, so the newest call of either method wins
  // through showFiles.
  const quint64 ticket = ++filesListings_;
  Step step = [this, self, &store, path, ticket]() -> QCoro::Task<void> {
    logDebug(lcStorage(),
             QStringLiteral("DEBUG: filesInFolderDesktop called for folderPath: '%1'").arg(path));
    // Listeners are notified before the listing starts, ahead of any result.
    notify();
    drive_path::checkedOrEmpty(path);
    const StorageItemList result = co_await store.listFiles(path);
    if (!self) co_return;
    if (showFiles(ticket, result)) {
      logDebug(lcStorage(),
               QStringLiteral("DEBUG: filesInFolderDesktop loaded %1 files successfully.")
                   .arg(result.size()));
    } else {
      logDebug(
          lcStorage(),
          QStringLiteral("DEBUG: filesInFolderDesktop result for '%1' dropped: a newer listing "
                         "is shown")
              .arg(path));
    }
  };
  co_await whileListing(std::move(step), [](const QString& error) {
    logDebug(lcStorage(), QStringLiteral("DEBUG: filesInFolderDesktop error: %1\n").arg(error));
    log(lcStorage(), QStringLiteral("filesInFolderDesktop error: ") + error);
  });
}

QCoro::Task<void> DriveProvider::listFilesInFolder(QString path, bool loadMetadata) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  DriveBackend& store = storage(backend);
  const quint64 ticket = ++filesListings_;
  Step step = [this, self, &store, backend, path, loadMetadata, ticket]() -> QCoro::Task<void> {
    drive_path::checkedOrEmpty(path);
    const StorageItemList result = co_await store.listFilesOlder(path);
    if (!self) co_return;
    if (showFiles(ticket, result)) {
      notify();
      // Metadata is loaded only for cloud listings. The call has no co_await, so the listing does
      // not wait for it.
      if (loadMetadata && backend == StorageBackend::cloud) _loadMetadataForItems(result);
      log(lcStorage(), QStringLiteral("Listed %1 files in %2").arg(result.size()).arg(path));
    } else {
      log(lcStorage(),
          QStringLiteral("listFilesInFolder result for %1 dropped: a newer listing is shown")
              .arg(path));
    }
  };
  co_await whileListing(std::move(step), [](const QString& error) {
    log(lcStorage(), QStringLiteral("listFilesInFolder error: ") + error);
  });
}

// A ticket at or below the last one shown is refused, so the files of an older request never
// replace newer ones.
bool DriveProvider::showFiles(quint64 ticket, const StorageItemList& files) {
  if (ticket <= filesShown_) return false;
  files_ = files;
  filesShown_ = ticket;
  return true;
}

QCoro::Task<void> DriveProvider::_loadMetadataForItems(StorageItemList items) {
  QPointer<DriveProvider> self(this);
  // For example, 12 items run as groups of 5, 5 and 2. All loads in a group are started before any
  // is awaited, and listeners are notified after each group.
  for (const StorageItemList& group : _chunkList(items, kMetadataGroup)) {
    std::vector<QCoro::Task<void>> running;
    for (const StorageItemPtr& item : group) running.push_back(_loadMetadataForItem(item));
    for (auto& task : running) co_await std::move(task);
    if (!self) co_return;
    notify();
  }
}

QCoro::Task<void> DriveProvider::_loadMetadataForItem(StorageItemPtr item) {
  // An item that already has metadata is left alone.
  if (item->hasMetadata) co_return;
  QPointer<DriveProvider> self(this);
  try {
    CloudStorageObject meta;
    // The cache is keyed by object path. A fetched entry is stored only if the provider survived
    // the await.
    if (metadataCache_.contains(item->path)) {
      meta = metadataCache_.value(item->path);
    } else {
      meta = co_await CloudDriveBackend::metadata(item->path);
      if (!self) co_return;
      metadataCache_.insert(item->path, meta);
    }
    // A missing size counts as 0 bytes; 5242880 bytes shows as "5.00 MB". The date falls back from
    // updated to created, then to now.
    const qint64 size = meta.size.value_or(0);
    item->size = size;
    item->sizeText = QString::number(double(size) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    item->updated = meta.updated.isValid()       ? meta.updated
                    : meta.timeCreated.isValid() ? meta.timeCreated
                                                 : QDateTime::currentDateTime();
    item->hasMetadata = true;
  } catch (const std::exception& e) {
    // On failure the item keeps hasMetadata false, so a later load tries again.
    log(lcStorage(),
        QStringLiteral("Error loading metadata for %1: %2").arg(item->name, describeFailure(e)));
  }
}

}  // namespace vexo
