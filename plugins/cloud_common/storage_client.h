// The cloud storage object API ("/v0/b/<bucket>/o..." under the storage
// origin) for the default app's bucket. Requests carry "Authorization:
// Firebase <ID token>" while a user is signed in. Blocking: call from a
// worker. Failures throw CloudError:
//   "object-not-found" (404), "unauthenticated" (401), "unauthorized" (403),
//   "unknown" (any other status; the message holds status and body),
//   "retry-limit-exceeded" (no answer: network failure or time-out),
//   "canceled", "no-download-url", "invalid-argument", "no-default-bucket".
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

#include "cloud_common/cloud_app.h"

namespace vexo::cloud {

struct StorageObjectInfo {
  QString name;  // the full object name
  QString bucket;
  QString contentType;
  QString timeCreated;  // ISO-8601 as the service sent it
  QString updated;
  std::optional<qint64> size;
  QString md5Hash;
  QStringList downloadTokens;
  QMap<QString, QString> customMetadata;
};

struct StorageListing {
  QStringList items;     // full names of the objects directly at the level
  QStringList prefixes;  // full paths of the folders below it, without "/" at the end
};

struct StorageUpload {
  QString path;         // full object name
  QString localPath;    // the file, read as it is sent
  QString contentType;  // empty: "application/octet-stream"
  QMap<QString, QString> customMetadata;
  // The file's bytes sent so far and its size.
  std::function<void(qint64 sent, qint64 total)> onProgress;
  const std::atomic<bool>* cancel = nullptr;
};

class StorageClient {
 public:
  // Throws "no-default-bucket" when the app has no storage bucket.
  explicit StorageClient(CloudOptions options);

  // Every object and folder directly inside `path` ("" is the bucket's top), all pages;
  // fails past 1,000 pages or 100,000 entries.
  StorageListing listAll(const QString& path) const;
  StorageObjectInfo metadata(const QString& path) const;
  // The object's download URL, from its first download token.
  QString downloadUrl(const QString& path) const;
  void remove(const QString& path) const;
  // Sends the file with its content type and custom metadata in one
  // multipart request, streamed from the file. Replaces an object of the name.
  StorageObjectInfo putFile(const StorageUpload& upload) const;

  // "a//b/" -> "a/b": the name a path stands for.
  static QString normalizePath(const QString& path);

 private:
  QByteArray bucketUrl() const;
  QByteArray objectUrl(const QString& path, const QByteArray& query = {}) const;
  CloudOptions options_;
};

}  // namespace vexo::cloud
