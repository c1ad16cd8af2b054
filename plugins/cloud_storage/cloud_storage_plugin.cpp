// CloudStoragePlugin: the default cloud app's storage bucket. Channel
// "vexo/cloud_storage":
//   putFile {uploadId, path, localPath, contentType|null, customMetadata}
//                         -> metadata, when the whole file is stored
//   cancel {uploadId}     -> null; the running putFile fails with "canceled"
//   listAll {path}        -> {items: [fullPath...], prefixes: [fullPath...]} (every page)
//   getMetadata {path}    -> metadata
//   getDownloadURL {path} -> text (from the object's first download token)
//   delete {path}         -> null
// metadata: {name, fullPath, bucket, size, contentType, timeCreated, updated,
// md5Hash, customMetadata: {text: text}}; absent values are null.
// Progress of putFile on the event channel "vexo/cloud_storage/progress":
// {uploadId, path, bytesTransferred, totalBytes, state: "running"|"success"|"error"}.
// Error codes: "object-not-found", "unauthenticated", "unauthorized",
// "canceled", "retry-limit-exceeded", "unknown" (HTTP status and body in the
// message), "no-download-url", "invalid-argument", "no-app", "no-default-bucket".
#include <plugin_channel.h>
#include <vexo_plugins/registrants.h>

#include <QCborArray>
#include <QCborMap>
#include <QFileInfo>
#include <QMultiHash>
#include <atomic>
#include <mutex>

#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_channel.h"
#include "cloud_common/cloud_error.h"
#include "cloud_common/storage_client.h"
#include "cloud_common/worker_pool.h"
#include "upload_progress.h"

namespace {

using vexo::cloud::CloudApp;
using vexo::cloud::CloudError;
using vexo::cloud::StorageClient;
using vexo::cloud::StorageObjectInfo;
using vexo::plugin::EventSink;
using vexo::plugin::MethodResult;

// Shared by the UI-thread handlers and the worker threads that emit progress and drop their flags,
// so every access takes `mutex`. Two putFile calls may share an uploadId; cancel then raises both
// flags, and each worker removes only its own pair.
struct PluginState {
  std::mutex mutex;
  // The current listener's sink on the progress channel; while it is null, progress events are
  // dropped.
  std::shared_ptr<EventSink> progress;
  QMultiHash<QString, std::shared_ptr<std::atomic<bool>>> uploads;  // cancel flags by upload id
};

PluginState& state() {
  static PluginState* s = new PluginState;  // lives for the process
  return *s;
}

// The sink is copied under the lock and called outside it, so a slow delivery never holds up
// cancel or the stream handlers. The copied shared_ptr also keeps the sink alive if the listener
// is cleared meanwhile.
void emitProgress(const QCborValue& event) {
  std::shared_ptr<EventSink> sink;
  {
    std::lock_guard lock(state().mutex);
    sink = state().progress;
  }
  if (sink) sink->success(event);
}

// An empty value the service sent is reported as null too, not as "".
QCborValue textOrNull(const QString& text) {
  return text.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(text);
}

QCborValue metadataValue(const StorageObjectInfo& info) {
  QCborMap custom;
  for (auto it = info.customMetadata.cbegin(); it != info.customMetadata.cend(); ++it)
    custom.insert(it.key(), it.value());
  QCborMap map;
  // "a/b/c.txt" gives "c.txt"; a name without '/' is kept whole.
  map.insert(QStringLiteral("name"), info.name.section(QLatin1Char('/'), -1));
  map.insert(QStringLiteral("fullPath"), info.name);
  map.insert(QStringLiteral("bucket"), textOrNull(info.bucket));
  map.insert(QStringLiteral("size"),
             info.size ? QCborValue(*info.size) : QCborValue(QCborValue::Null));
  map.insert(QStringLiteral("contentType"), textOrNull(info.contentType));
  map.insert(QStringLiteral("timeCreated"), textOrNull(info.timeCreated));
  map.insert(QStringLiteral("updated"), textOrNull(info.updated));
  map.insert(QStringLiteral("md5Hash"), textOrNull(info.md5Hash));
  map.insert(QStringLiteral("customMetadata"), custom);
  return map;
}

// A missing or non-text value reads as "", so a null contentType becomes empty and the upload
// falls back to "application/octet-stream".
QString textArg(const QCborMap& args, const char* name) {
  return args.value(QString::fromLatin1(name)).toString();
}

// Runs one upload on a worker: progress events, then the answer.
void putFile(const QCborMap& args, std::shared_ptr<MethodResult> result) {
  vexo::cloud::StorageUpload upload;
  const QString uploadId = textArg(args, "uploadId");
  upload.path = textArg(args, "path");
  upload.localPath = textArg(args, "localPath");
  upload.contentType = textArg(args, "contentType");
  const QCborMap custom = args.value(QStringLiteral("customMetadata")).toMap();
  for (auto it = custom.cbegin(); it != custom.cend(); ++it)
    upload.customMetadata.insert(it.key().toString(), it.value().toString());
  // The flag is registered before the job is queued, so a cancel sent right after putFile is
  // answered finds it even while the job still waits for a worker.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(state().mutex);
    state().uploads.insert(uploadId, cancel);
  }
  vexo::cloud::runInBackground([upload, uploadId, cancel, result]() mutable {
    vexo::cloud::UploadProgress progress(uploadId, upload.path, &emitProgress);
    // The first "running" event carries the file's size on disk (0 if it cannot be read);
    // onProgress then replaces `total` with the client's own count, and success reports that last
    // value.
    qint64 total = QFileInfo(upload.localPath).size();
    progress.running(0, total);
    upload.cancel = cancel.get();
    // These references point at the job's locals, which stay alive through the blocking putFile
    // call that invokes the callback.
    upload.onProgress = [&progress, &total](qint64 sent, qint64 size) {
      total = size;
      progress.running(sent, size);
    };
    // Either one "success" event and then the metadata answer, or one "error" event and then the
    // error answer; the event always precedes the answer.
    try {
      const StorageObjectInfo info = StorageClient(CloudApp::options()).putFile(upload);
      progress.success(total);
      result->success(metadataValue(info));
    } catch (const CloudError& e) {
      progress.error();
      result->error(e.code(), e.message());
    }
    // Only this upload's (id, flag) pair is removed. A cancel that arrives after this finds
    // nothing to raise and still answers success.
    std::lock_guard lock(state().mutex);
    state().uploads.remove(uploadId, cancel);
  });
}

void handle(const QString& method, const QCborValue& argsValue,
            std::shared_ptr<MethodResult> result) {
  // Non-map arguments become an empty map, so every field, `path` included, reads as "".
  const QCborMap args = argsValue.toMap();
  const QString path = textArg(args, "path");
  if (method == QLatin1String("putFile")) {
    putFile(args, std::move(result));
  } else if (method == QLatin1String("cancel")) {
    std::lock_guard lock(state().mutex);
    // Raising the flag only asks the running upload to stop; an unknown id is not an error.
    for (const auto& flag : state().uploads.values(textArg(args, "uploadId"))) *flag = true;
    result->success();
  } else if (method == QLatin1String("listAll")) {
    // Each request builds a fresh client from the current options, so options replaced by a later
    // initializeApp apply from the next call on.
    vexo::cloud::answerInBackground(std::move(result), [path]() -> QCborValue {
      const auto listing = StorageClient(CloudApp::options()).listAll(path);
      QCborMap reply;
      reply.insert(QStringLiteral("items"), QCborArray::fromStringList(listing.items));
      reply.insert(QStringLiteral("prefixes"), QCborArray::fromStringList(listing.prefixes));
      return reply;
    });
  } else if (method == QLatin1String("getMetadata")) {
    vexo::cloud::answerInBackground(std::move(result), [path]() -> QCborValue {
      return metadataValue(StorageClient(CloudApp::options()).metadata(path));
    });
  } else if (method == QLatin1String("getDownloadURL")) {
    vexo::cloud::answerInBackground(std::move(result), [path]() -> QCborValue {
      return StorageClient(CloudApp::options()).downloadUrl(path);
    });
  } else if (method == QLatin1String("delete")) {
    vexo::cloud::answerInBackground(std::move(result), [path]() -> QCborValue {
      StorageClient(CloudApp::options()).remove(path);
      // Delete answers with a default (empty) value and has no result of its own.
      return {};
    });
  } else {
    result->notImplemented();
  }
}

}  // namespace

void CloudStoragePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/cloud_storage", &handle);
  // The event channel keeps a single listener: a new listen replaces the previous sink, and
  // cancelling it clears the sink so that later events are dropped.
  vexo::plugin::setStreamHandler(registrar, "vexo/cloud_storage/progress",
                                 {[](const QCborValue&, std::shared_ptr<EventSink> sink) {
                                    std::lock_guard lock(state().mutex);
                                    state().progress = std::move(sink);
                                  },
                                  [] {
                                    std::lock_guard lock(state().mutex);
                                    state().progress = nullptr;
                                  }});
}
