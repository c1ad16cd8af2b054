// The upload queue and the uploads beside it: single images and the
// spreadsheet's grid file.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUuid>

#include "controller/drive_provider.h"
#include "services/platform/file_dialogs.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

// Attempts are counted from the starting retry count; from 0, tries 0, 1 and 2 may each be
// followed by a retry, and a failure on try 3 is final, which makes at most four sends.
constexpr int kUploadRetries = 3;

// Whether an upload that failed this way may succeed when tried again: the
// service could not be reached, the connection broke or timed out, or it
// answered that it is busy or failing (429, 5xx). A refusal (401, 403,
// 404), a bad argument or a local file that cannot be read stays as it is.
bool isTemporary(const std::exception& failure) {
  // Only a PlatformException can be temporary; any other exception type is never retried.
  const auto* platform = dynamic_cast<const PlatformException*>(&failure);
  if (!platform) return false;
  const QString& code = platform->code();
  if (code == QLatin1String("retry-limit-exceeded")) return true;
  // Any code other than "unknown" or "retry-limit-exceeded" is final, so only "unknown" falls
  // through to reading the HTTP status from the message.
  if (code != QLatin1String("unknown")) return false;
  // "HTTP <status>: <body>"
  static const QRegularExpression status(QStringLiteral("^HTTP (\\d{3})\\b"));
  const QRegularExpressionMatch match = status.match(platform->message());
  if (!match.hasMatch()) return false;
  // For example, "HTTP 503: busy" gives 503 and is retried, and "HTTP 404: gone" gives 404 and is
  // not; the \b keeps "HTTP 5031" from matching.
  const int value = match.captured(1).toInt();
  return value == 429 || value == 408 || (value >= 500 && value < 600);
}

// The content type of a file by its extension; none when it is not known.
std::optional<QString> contentTypeOf(const QString& fileName) {
  // One database is shared by every call.
  static const QMimeDatabase database;
  // Only the extension is matched, so the file is never opened and a path that does not exist
  // still gets a type.
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  // Qt's generic fallback type (application/octet-stream) counts as unknown.
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name();
}

}  // namespace

// The item is parented to this provider and shown through notify() before the queue starts.
void DriveProvider::enqueueLocalFileForUpload(const QString& folder, const QString& fileName,
                                              const QString& localPath) {
  uploadQueue_.append(new UploadQueueItem(folder, fileName, localPath, backend_, this));
  notify();
  // The task is not awaited: it runs until its first suspension and then carries on by itself;
  // while it runs, later items are picked up by its loop.
  if (!isProcessingQueue_) processUploadQueue();  // runs on by itself
}

// self watches the provider, which may be destroyed while the file dialog is open.
QCoro::Task<void> DriveProvider::desktopUploadAnyTypeData(QString folder) {
  QPointer<DriveProvider> self(this);
  try {
    const QStringList paths = co_await FileDialogs::openFiles();
    if (!self || paths.isEmpty()) co_return;
    // The first path starts the queue, and it sets isProcessingQueue_ before it first suspends, so
    // the remaining paths are only appended.
    for (const QString& path : paths) {
      uploadQueue_.append(
          new UploadQueueItem(folder, QFileInfo(path).fileName(), path, backend_, this));
      notify();
      if (!isProcessingQueue_) processUploadQueue();  // runs on by itself
    }
  } catch (const std::exception& e) {
    // Failures are logged, not rethrown.
    log(QStringLiteral("desktopUploadAnyTypeData error: ") + describeFailure(e));
  }
}

QCoro::Task<void> DriveProvider::processUploadQueue() {
  // A second caller returns here; the loop already running will reach its items.
  if (isProcessingQueue_) co_return;
  QPointer<DriveProvider> self(this);
  isProcessingQueue_ = true;
  notify();
  // The head is read again on each pass, so items appended during an upload are handled in order.
  while (!uploadQueue_.isEmpty()) {
    // The head stays in the queue while it is uploaded.
    QPointer<UploadQueueItem> item = uploadQueue_.first();
    // raw is kept for the queue lookups below, which still need the address after the QPointer has
    // become null.
    UploadQueueItem* raw = item.data();
    // The name is copied before the await so it can still be logged if the item is released.
    const QString name = item->name();
    item->setStatus(QStringLiteral("uploading"));
    QString error;
    try {
      if (item->backend() == StorageBackend::cloud)
        co_await _uploadFileToFirebaseWithProgress(raw);
      else
        co_await _uploadFileToDevice(raw);
    } catch (const std::exception& e) {
      // An empty error string stands for success below.
      error = describeFailure(e);
    }
    // When the provider is gone, nothing that belongs to it is touched again.
    if (!self) co_return;
    if (!item || !uploadQueue_.contains(raw)) {
      // Dropped meanwhile (signing out emptied the queue): neither done nor
      // failed, and already released.
      log(QStringLiteral("Upload dropped: ") + name);
    } else {
      if (error.isEmpty()) {
        item->setStatus(QStringLiteral("completed"));
      } else {
        log(QStringLiteral("Upload failed for %1: %2").arg(name, error));
        item->setStatus(QStringLiteral("failed"));
      }
      // The item is released later on the event loop, not at once, and is taken out of the queue
      // in the same step.
      item->deleteLater();
      uploadQueue_.removeOne(raw);
    }
    notify();
  }
  isProcessingQueue_ = false;
  notify();

  // After the queue empties, the open folder is listed again when fileId_ is set, and then the
  // folder of the first listed file is re-listed.
  if (!fileId_.isEmpty()) co_await filesInFolderDesktop(fileId_);
  if (!self) co_return;
  if (files_ && !files_->isEmpty()) {
    const QString first = files_->first()->path;
    // The folder is the path up to its last '/': for "a/b/c.png" that is "a/b". With no '/',
    // left(-1) returns the whole path.
    co_await listFilesInFolder(first.left(first.lastIndexOf(QLatin1Char('/'))), true);
  }
}

QCoro::Task<void> DriveProvider::_uploadFileToFirebaseWithProgress(UploadQueueItem* target,
                                                                   int retryCount) {
  QPointer<DriveProvider> self(this);
  QPointer<UploadQueueItem> item(target);
  // These values are copied now because the item can be released while an upload is suspended.
  const QString folder = target->folder();
  const QString name = target->name();
  const QString localPath = target->localPath();
  // A folder on this computer never becomes a cloud object name.
  if (drive_path::isAbsolute(folder))
    throw Exception(QStringLiteral("Not a cloud folder: \"%1\"").arg(folder));
  drive_path::checkedName(name);
  // For example, folder "reports" and name "a.png" become "reports/a.png", passed through
  // drive_path::checked.
  const QString objectName = drive_path::checked(folder + QLatin1Char('/') + name);

  // An item that left the queue meanwhile (signing out drops them all) is
  // never sent again.
  auto dropped = [this, self, item] {
    return !self || !item || !uploadQueue_.contains(item.data());
  };
  for (int attempt = retryCount;; ++attempt) {
    // The check runs before every try, so a dropped item is never sent again.
    if (dropped()) throw Exception(QStringLiteral("Upload dropped: ") + name);
    std::exception_ptr failure;
    bool temporary = false;
    try {
      QMap<QString, QString> custom;
      custom.insert(QStringLiteral("modifiedTime"),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      // Each try starts the progress again at 0.
      if (item) item->setProgress(0.0);
      // Each try gets a fresh id, so progress events still arriving from an earlier try are
      // ignored by the filter below.
      const QString uploadId = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // progressScope is the connection's context object: when it is destroyed at the end of this
      // try block, Qt cuts the connection.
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
      // The id is cleared on every exit, but only while it is still this try's id, so a newer
      // upload's id is kept.
      auto clearRunning = qScopeGuard([self, uploadId] {
        if (self && self->runningUploadId_ == uploadId) self->runningUploadId_.clear();
      });
      co_await CloudStorage::putFile(uploadId, objectName, localPath,
                                     contentTypeOf(name).value_or(QString()), custom);
      // When the provider is gone, nothing that belongs to it is touched.
      if (!self) co_return;
      log(QStringLiteral("✅ Uploaded: ") + name);
      // The object changed: its cached metadata is stale.
      metadataCache_.remove(objectName);
      if (item) item->setProgress(1.0);
      co_return;
    } catch (const std::exception& e) {
      // The exception is stored because C++ forbids co_await inside a catch handler, and the wait
      // below has to come after the handler.
      failure = std::current_exception();
      temporary = isTemporary(e);
    }
    // A failure is rethrown as it is when it is not temporary, when the retries are spent or when
    // the item was dropped.
    if (!temporary || attempt >= kUploadRetries || dropped()) std::rethrow_exception(failure);
    // Try 0 logs "Retry 1/3".
    log(QStringLiteral("Retry %1/%2 for %3").arg(attempt + 1).arg(kUploadRetries).arg(name));
    // The delay callable is copied into this coroutine frame before it suspends.
    const Delay delay = retryDelay_;
    // The wait grows linearly: tries 0, 1 and 2 wait 1, 2 and 3 times retryBackoffBase_.
    co_await delay(retryBackoffBase_ * (attempt + 1));
    // The item may have been dropped during the wait.
    if (dropped()) std::rethrow_exception(failure);
  }
}

QCoro::Task<void> DriveProvider::_uploadFileToDevice(UploadQueueItem* target) {
  QPointer<UploadQueueItem> item(target);
  const QString folder = target->folder();
  // The name is checked before it is joined to the directory.
  const QString name = drive_path::checkedName(target->name());
  const QString localPath = target->localPath();
  // A full path (an offline page's folder) is used as it is.
  const QString directory = drive_path::isAbsolute(folder) ? folder : devicePath(folder);
  // The directory is made before the copy into it.
  device_tree::ensureDir(directory);
  co_await device_tree::copyFileAsync(localPath, directory + QLatin1Char('/') + name);
  // A device copy reports no intermediate progress, only 1.0 at the end.
  if (item) item->setProgress(1.0);
  log(QStringLiteral("✅ Uploaded to device: ") + name);
}

QCoro::Task<std::optional<QString>> DriveProvider::uploadImageToStorage(QString destination,
                                                                        QString localPath) {
  // The backend is read once, so a switch during the await cannot mix the two paths.
  const StorageBackend backend = backend_;
  try {
    if (backend == StorageBackend::cloud) {
      // The result is not kept; a failed check ends in the catch below, which returns nullopt.
      drive_path::checked(destination);
      // A missing source returns nullopt without trying an upload.
      if (!QFileInfo(localPath).isFile()) {
        log(QStringLiteral("Image file not found: ") + localPath);
        co_return std::nullopt;
      }
      // When the extension is unknown, the type sent is image/jpeg.
      const QString type = contentTypeOf(localPath).value_or(QStringLiteral("image/jpeg"));
      const std::optional<QString> url =
          co_await DesktopStorageRest::uploadFile(destination, localPath, type);
      log(QStringLiteral("✅ Image uploaded (REST): ") + destination);
      co_return url;
    }
    // A full destination is used as it is, never joined under the root.
    const QString full = _resolveDeviceFilePath(destination);
    // The destination directory is made even when the source turns out to be missing.
    device_tree::ensureDir(QFileInfo(full).path());
    if (!QFileInfo(localPath).isFile()) {
      log(QStringLiteral("Image file not found: ") + localPath);
      co_return std::nullopt;
    }
    co_await device_tree::copyFileAsync(localPath, full);
    log(QStringLiteral("✅ Image saved to device: ") + full);
    co_return QStringLiteral("file://") + full;
  } catch (const std::exception& e) {
    // Every failure is logged and ends as nullopt instead of an exception.
    log(QStringLiteral("❌ uploadImageToStorage error: ") + describeFailure(e));
  }
  co_return std::nullopt;
}

QString DriveProvider::_resolveDeviceFilePath(const QString& path) const {
  if (drive_path::isAbsolute(path)) return path;
  return devicePath(path);
}

QCoro::Task<void> DriveProvider::uploadCSVToStorage(QString path, QString text) {
  const StorageBackend backend = backend_;
  try {
    if (backend == StorageBackend::cloud) {
      co_await DesktopStorageRest::uploadString(drive_path::checked(path), text);
    } else {
      const QString full = _resolveDeviceFilePath(path);
      device_tree::ensureDir(QFileInfo(full).path());
      QSaveFile file(full);
      const QByteArray bytes = text.toUtf8();
      // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
      // or short write leaves the old file in place.
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(full, file.errorString()));
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("Error uploading CSV: ") + describeFailure(e));
    // Unlike the image upload, the failure is rethrown to the caller after logging.
    throw;
  }
}

QCoro::Task<std::optional<QString>> DriveProvider::readCSVFromStorage(QString path) {
  const StorageBackend backend = backend_;
  if (backend == StorageBackend::cloud) {
    try {
      const QByteArray bytes =
          co_await DesktopStorageRest::downloadBytes(drive_path::checked(path));
      // A stateful decoder is used so that invalid UTF-8 can be detected; in that case the read
      // gives nullopt.
      QStringDecoder decoder(QStringDecoder::Utf8);
      const QString text = decoder(bytes);
      if (decoder.hasError()) co_return std::nullopt;
      co_return text;
    } catch (const std::exception&) {
      co_return std::nullopt;
    }
  }
  try {
    const QString full = _resolveDeviceFilePath(path);
    QFile file(full);
    // A missing device file gives nullopt without a log entry.
    if (!QFileInfo(full).isFile()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Cannot read %1: %2").arg(full, file.errorString()));
    co_return QString::fromUtf8(file.readAll());
  } catch (const std::exception& e) {
    log(QStringLiteral("Error reading CSV: ") + describeFailure(e));
  }
  co_return std::nullopt;
}

}  // namespace vexo
