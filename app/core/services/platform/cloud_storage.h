#pragma once

#include <ui_engine/ui_channels.h>

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vexo {

// What the storage service keeps about an object.
struct CloudStorageObject {
  QString name;      // the last segment of the path
  QString fullPath;  // the object's full name
  QString bucket;
  std::optional<qint64> size;
  QString contentType;    // empty when the service has none
  QDateTime timeCreated;  // invalid when the service has none
  QDateTime updated;
  QString md5Hash;
  QMap<QString, QString> customMetadata;
  static CloudStorageObject fromCbor(const QCborValue& value);
};

// The objects and folders directly inside a path, as full paths (folders
// without a trailing "/").
struct CloudStorageListing {
  QStringList items;
  QStringList prefixes;
};

// One progress event of an upload.
struct CloudUploadProgress {
  QString uploadId;
  QString path;
  qint64 bytesTransferred = 0;
  qint64 totalBytes = 0;
  QString state;  // "running", "success" or "error"
  static CloudUploadProgress fromCbor(const QCborValue& value);
};

// The progress events of every upload ("vexo/cloud_storage/progress"); the
// channel is listened to from the first use on, for the process.
class CloudStorageEvents : public QObject {
  Q_OBJECT
 public:
  static CloudStorageEvents* instance();

 signals:
  void progress(const vexo::CloudUploadProgress& event);

 private:
  CloudStorageEvents();
  ui::EventChannel channel_;
};

// The cloud app's storage bucket through the cloud storage plug-in (channel
// "vexo/cloud_storage"). Requests carry the signed-in user's ID token.
// Failures throw PlatformException with the plug-in's code:
// "object-not-found", "unauthenticated", "unauthorized", "canceled",
// "retry-limit-exceeded", "unknown" (the message holds the HTTP status and
// body), "no-download-url", "invalid-argument", "no-app".
class CloudStorage {
 public:
  // Stores the file at `localPath` as the object `path`, streamed, with its
  // content type (empty: none) and custom metadata; progress events carry
  // `uploadId`. Gives the stored object's metadata.
  static QCoro::Task<CloudStorageObject> putFile(QString uploadId, QString path, QString localPath,
                                                 QString contentType,
                                                 QMap<QString, QString> customMetadata);
  // Stops the upload `uploadId`; its putFile fails with "canceled".
  static QCoro::Task<void> cancelUpload(QString uploadId);
  // Every object and folder directly inside `path` ("" for the top), all pages.
  static QCoro::Task<CloudStorageListing> listAll(QString path);
  static QCoro::Task<CloudStorageObject> getMetadata(QString path);
  // The object's download URL (from its first download token).
  static QCoro::Task<QString> getDownloadUrl(QString path);
  static QCoro::Task<void> deleteObject(QString path);

  static CloudStorageEvents* events() { return CloudStorageEvents::instance(); }
};

}  // namespace vexo

Q_DECLARE_METATYPE(vexo::CloudUploadProgress)
