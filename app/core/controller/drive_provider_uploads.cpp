// The upload queue and the uploads beside it: single images and the
// spreadsheet's grid file.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include "controller/drive_provider.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

constexpr int kUploadRetries = 3;

// Whether an upload that failed this way may succeed when tried again: the
// service could not be reached, the connection broke or timed out, or it
// answered that it is busy or failing (429, 5xx). A refusal (401, 403,
// 404), a bad argument or a local file that cannot be read stays as it is.
bool isTemporary(const std::exception& failure) {
  const auto* platform = dynamic_cast<const PlatformException*>(&failure);
  if (!platform) return false;
  const QString& code = platform->code();
  if (code == QLatin1String("retry-limit-exceeded")) return true;
  if (code != QLatin1String("unknown")) return false;
  // "HTTP <status>: <body>"
  static const QRegularExpression status(QStringLiteral("^HTTP (\\d{3})\\b"));
  const QRegularExpressionMatch match = status.match(platform->message());
  if (!match.hasMatch()) return false;
  const int value = match.captured(1).toInt();
  return value == 429 || value == 408 || (value >= 500 && value < 600);
}

}  // namespace

void DriveProvider::enqueueLocalFileForUpload(const QString& folder, const QString& fileName,
                                              const QString& localPath, UploadQueueItem::Done done,
                                              std::optional<StorageBackend> backend,
                                              UploadSource source) {
  auto* item =
      new UploadQueueItem(folder, fileName, localPath, backend.value_or(backend_), this, source);
  item->setDone(std::move(done));
  uploadQueue_.append(item);
  notify();
  if (!isProcessingQueue_) processUploadQueue();  // runs on by itself
}

void DriveProvider::desktopUploadAnyTypeData(const QString& folder, const QStringList& paths) {
  for (const QString& path : paths)
    enqueueLocalFileForUpload(folder, QFileInfo(path).fileName(), path);
}

const UploadQueueItem* DriveProvider::queuedAs(StorageBackend backend, const QString& folder,
                                               const QString& name) const {
  for (auto it = uploadQueue_.crbegin(); it != uploadQueue_.crend(); ++it) {
    const UploadQueueItem* item = *it;
    if (item->backend() == backend && item->folder() == folder && item->name() == name) return item;
  }
  return nullptr;
}

QCoro::Task<DriveProvider::UploadCheck> DriveProvider::checkUpload(QString folder, QString name,
                                                                   QString localPath,
                                                                   QStringList reserved) {
  using upload_clash::Clash;
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  drive_path::checkedName(name);
  UploadCheck check;
  // A file queued for the same place will be there before this one.
  if (reserved.contains(name)) {
    check.clash = Clash::different;
  } else if (const UploadQueueItem* queued = queuedAs(backend, folder, name)) {
    const QString queuedFile = queued->localPath();
    check.clash = co_await upload_clash::sameFiles(queuedFile, localPath) ? Clash::sameBytes
                                                                          : Clash::different;
  } else if (backend == StorageBackend::device) {
    const QString target = device_.uploadFolder(folder) + QLatin1Char('/') + name;
    if (device_tree::present(target))
      check.clash =
          co_await upload_clash::sameFiles(target, localPath) ? Clash::sameBytes : Clash::different;
  } else {
    if (drive_path::isAbsolute(folder))
      throw Exception(QStringLiteral("Not a cloud folder: \"%1\"").arg(folder));
    const QString objectName = drive_path::checked(folder + QLatin1Char('/') + name);
    std::optional<CloudStorageObject> existing;
    try {
      existing = co_await CloudDriveBackend::metadata(objectName);
    } catch (const PlatformException& e) {
      if (e.code() != QLatin1String("object-not-found")) throw;
    }
    if (existing) {
      const qint64 localSize = QFileInfo(localPath).size();
      if (existing->size && *existing->size != localSize) {
        check.clash = Clash::different;
      } else if (!existing->md5Hash.isEmpty()) {
        const QString digest = co_await upload_clash::md5Base64(localPath);
        check.clash = digest == existing->md5Hash ? Clash::sameBytes : Clash::different;
      } else {
        // No checksum from the service: the object's bytes are compared.
        QTemporaryDir scratch;
        if (!scratch.isValid()) throw Exception(QStringLiteral("No temporary folder"));
        const QString copy = scratch.filePath(QStringLiteral("existing"));
        co_await DesktopStorageRest::downloadToFile(objectName, copy);
        check.clash =
            co_await upload_clash::sameFiles(copy, localPath) ? Clash::sameBytes : Clash::different;
      }
    }
  }
  if (check.clash != Clash::different) co_return check;

  QSet<QString> taken(reserved.cbegin(), reserved.cend());
  if (backend == StorageBackend::cloud) {
    const CloudStorageListing listing = co_await CloudStorage::listAll(folder);
    for (const QString& item : listing.items) taken.insert(item.section(QLatin1Char('/'), -1));
    for (const QString& prefix : listing.prefixes)
      taken.insert(prefix.section(QLatin1Char('/'), -1));
  }
  if (!self) throw Exception(QStringLiteral("The drive is gone"));
  for (const UploadQueueItem* item : uploadQueue_)
    if (item->backend() == backend && item->folder() == folder) taken.insert(item->name());
  // On the device the file system says what is there (in its own sense of
  // case).
  const QString directory =
      backend == StorageBackend::device ? device_.uploadFolder(folder) : QString();
  check.freeName = upload_clash::freeName(name, [&](const QString& candidate) {
    return taken.contains(candidate) ||
           (!directory.isEmpty() && device_tree::present(directory + QLatin1Char('/') + candidate));
  });
  co_return check;
}

QCoro::Task<void> DriveProvider::processUploadQueue() {
  if (isProcessingQueue_) co_return;
  QPointer<DriveProvider> self(this);
  isProcessingQueue_ = true;
  notify();
  while (!uploadQueue_.isEmpty()) {
    // The head stays in the queue while it is uploaded.
    QPointer<UploadQueueItem> item = uploadQueue_.first();
    UploadQueueItem* raw = item.data();
    const QString name = item->name();
    item->setStatus(QStringLiteral("uploading"));
    QString error;
    try {
      if (item->backend() == StorageBackend::cloud)
        co_await _uploadFileToFirebaseWithProgress(raw);
      else
        co_await _uploadFileToDevice(raw);
    } catch (const std::exception& e) {
      error = describeFailure(e);
    }
    if (!self) co_return;
    if (!item || !uploadQueue_.contains(raw)) {
      // Dropped meanwhile (signing out emptied the queue): neither done nor
      // failed, and already released.
      log(lcStorage(), QStringLiteral("Upload dropped: ") + name);
    } else {
      if (error.isEmpty()) {
        item->setStatus(QStringLiteral("completed"));
      } else {
        log(lcStorage(), QStringLiteral("Upload failed for %1: %2").arg(name, error));
        item->setStatus(QStringLiteral("failed"));
      }
      item->finish(error.isEmpty(), error);
      item->deleteLater();
      uploadQueue_.removeOne(raw);
    }
    notify();
  }
  isProcessingQueue_ = false;
  notify();

  // The files view shows the folder again by the listing it opens with, so
  // that the same files show after an upload as on reopening the folder.
  if (!fileId().isEmpty()) co_await filesInFolderDesktop(fileId());
}

QCoro::Task<void> DriveProvider::_uploadFileToFirebaseWithProgress(UploadQueueItem* target,
                                                                   int retryCount) {
  QPointer<DriveProvider> self(this);
  QPointer<UploadQueueItem> item(target);
  const QString folder = target->folder();
  const QString name = target->name();
  const QString localPath = target->localPath();
  // A folder on this computer never becomes a cloud object name.
  if (drive_path::isAbsolute(folder))
    throw Exception(QStringLiteral("Not a cloud folder: \"%1\"").arg(folder));
  drive_path::checkedName(name);
  const QString objectName = drive_path::checked(folder + QLatin1Char('/') + name);

  // An item that left the queue meanwhile (signing out drops them all) is
  // never sent again.
  auto dropped = [this, self, item] {
    return !self || !item || !uploadQueue_.contains(item.data());
  };
  for (int attempt = retryCount;; ++attempt) {
    if (dropped()) throw Exception(QStringLiteral("Upload dropped: ") + name);
    std::exception_ptr failure;
    bool temporary = false;
    try {
      if (item) item->setProgress(0.0);
      const QString uploadId = QUuid::createUuid().toString(QUuid::WithoutBraces);
      QObject progressScope;
      QObject::connect(CloudStorage::events(), &CloudStorageEvents::progress, &progressScope,
                       [self, item, uploadId](const CloudUploadProgress& event) {
                         if (event.uploadId != uploadId || !item || !self) return;
                         // An empty file reports a total of 0: nothing to show
                         // until it is done.
                         item->setProgress(event.totalBytes > 0 ? double(event.bytesTransferred) /
                                                                      double(event.totalBytes)
                                                                : 0.0);
                         self->notify();
                       });
      runningUploadId_ = uploadId;
      auto clearRunning = qScopeGuard([self, uploadId] {
        if (self && self->runningUploadId_ == uploadId) self->runningUploadId_.clear();
      });
      co_await CloudDriveBackend::putFile(uploadId, objectName, localPath,
                                          contentTypeOf(name).value_or(QString()));
      if (!self) co_return;
      log(lcStorage(), QStringLiteral("✅ Uploaded: ") + name);
      // The object changed: its cached metadata is stale.
      metadataCache_.remove(objectName);
      if (item) item->setProgress(1.0);
      co_return;
    } catch (const std::exception& e) {
      failure = std::current_exception();
      temporary = isTemporary(e);
    }
    if (!temporary || attempt >= kUploadRetries || dropped()) std::rethrow_exception(failure);
    log(lcStorage(),
        QStringLiteral("Retry %1/%2 for %3").arg(attempt + 1).arg(kUploadRetries).arg(name));
    const Delay delay = retryDelay_;
    co_await delay(retryBackoffBase_ * (attempt + 1));
    if (dropped()) std::rethrow_exception(failure);
  }
}

QCoro::Task<void> DriveProvider::_uploadFileToDevice(UploadQueueItem* target) {
  QPointer<UploadQueueItem> item(target);
  const QString name = target->name();
  co_await device_.storeUpload(target->folder(), name, target->localPath(), target->source());
  if (item) item->setProgress(1.0);
  log(lcStorage(), QStringLiteral("✅ Uploaded to device: ") + name);
}

QCoro::Task<std::optional<QString>> DriveProvider::uploadImageToStorage(QString destination,
                                                                        QString localPath) {
  DriveBackend& store = storage(backend_);
  try {
    co_return co_await store.uploadImage(destination, localPath);
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("❌ uploadImageToStorage error: ") + describeFailure(e));
  }
  co_return std::nullopt;
}

QCoro::Task<void> DriveProvider::uploadCSVToStorage(QString path, QString text) {
  co_await writeGridFile(std::move(path), text.toUtf8());
}

QCoro::Task<std::optional<QString>> DriveProvider::readCSVFromStorage(QString path) {
  const GridFileRead read = co_await readGridFile(std::move(path));
  if (read.outcome != GridFileRead::Outcome::text) co_return std::nullopt;
  co_return QString::fromUtf8(read.bytes);
}

QCoro::Task<DriveProvider::GridFileRead> DriveProvider::readGridFile(QString path) {
  const bool device = backend_ == StorageBackend::device;
  DriveBackend& store = storage(backend_);
  GridFileRead result;
  try {
    std::optional<QByteArray> bytes = co_await store.readBytes(path);
    if (!bytes) {
      result.outcome = GridFileRead::Outcome::missing;
      co_return result;
    }
    // A large file is checked off the UI thread.
    auto valid = std::make_shared<bool>(false);
    QByteArray checked = *bytes;
    std::function<void()> job = [valid, checked] {
      *valid = QByteArrayView(checked).isValidUtf8();
    };
    co_await onWorker(std::move(job));
    if (!*valid) throw Exception(QStringLiteral("%1 is not UTF-8 text").arg(path));
    result.outcome = GridFileRead::Outcome::text;
    result.bytes = std::move(*bytes);
  } catch (const std::exception& e) {
    result.outcome = GridFileRead::Outcome::failed;
    result.error = describeFailure(e);
    // The cloud's failures are the caller's to show; the device's are
    // logged, as they always were.
    if (device) log(lcStorage(), QStringLiteral("Error reading CSV: ") + result.error);
  }
  co_return result;
}

namespace {

// A grid file's write, its failure logged as "Error uploading CSV: " and
// thrown on.
QCoro::Task<void> loggedGridWrite(QCoro::Task<void> write) {
  try {
    co_await std::move(write);
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("Error uploading CSV: ") + describeFailure(e));
    throw;
  }
}

}  // namespace

QCoro::Task<void> DriveProvider::writeGridFile(QString path, QByteArray utf8) {
  DriveBackend& store = storage(backend_);
  co_await loggedGridWrite(store.writeBytes(std::move(path), std::move(utf8)));
}

QCoro::Task<void> DriveProvider::writeGridFile(QString path, GridFileProducer produce) {
  DriveBackend& store = storage(backend_);
  co_await loggedGridWrite(store.writeProduced(std::move(path), std::move(produce)));
}

}  // namespace vexo
