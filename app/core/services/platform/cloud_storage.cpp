/*
 * Maps the storage plug-in's CBOR replies and events onto plain structs and exposes its methods as
 * static coroutines. Each request builds an argument map, most of them just {"path": ...}, awaits
 * callPlatform on "vexo/cloud_storage", and decodes the answer. Missing or wrongly typed fields
 * decode to empty texts, zero or invalid times rather than failing. Upload progress arrives
 * separately on the progress event channel, through one process-wide CloudStorageEvents object.
 * putFile creates that object before sending, and each event carries the uploadId that putFile
 * sent.
 */
#include "services/platform/cloud_storage.h"

#include <QCborArray>
#include <QCborMap>

#include "utils/channel_call.h"

namespace vexo {
namespace {

const ui::MethodChannel& storageChannel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/cloud_storage"));
  return c;
}

QCborMap pathArgs(const QString& path) {
  QCborMap args;
  args.insert(QStringLiteral("path"), path);
  return args;
}

// Only ISO 8601 text with milliseconds is read. A missing value, a non-string or unparsable text
// gives an invalid QDateTime.
QDateTime timeOf(const QCborValue& value) {
  return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODateWithMs)
                          : QDateTime();
}

// A non-array gives an empty list. Non-string entries are kept as empty strings, so the list keeps
// one entry per array element.
QStringList texts(const QCborValue& value) {
  QStringList list;
  for (const QCborValue& entry : value.toArray()) list << entry.toString();
  return list;
}

}  // namespace

CloudStorageObject CloudStorageObject::fromCbor(const QCborValue& value) {
  const QCborMap map = value.toMap();
  CloudStorageObject m;
  m.name = map.value(QStringLiteral("name")).toString();
  m.fullPath = map.value(QStringLiteral("fullPath")).toString();
  m.bucket = map.value(QStringLiteral("bucket")).toString();
  const QCborValue size = map.value(QStringLiteral("size"));
  // Set only for an integer, so a missing size stays nullopt and is not confused with a zero-byte
  // object.
  if (size.isInteger()) m.size = size.toInteger();
  m.contentType = map.value(QStringLiteral("contentType")).toString();
  m.timeCreated = timeOf(map.value(QStringLiteral("timeCreated")));
  m.updated = timeOf(map.value(QStringLiteral("updated")));
  m.md5Hash = map.value(QStringLiteral("md5Hash")).toString();
  const QCborMap custom = map.value(QStringLiteral("customMetadata")).toMap();
  // Each key and value is read as text, so a non-string value is kept as an empty string.
  for (auto it = custom.cbegin(); it != custom.cend(); ++it)
    m.customMetadata.insert(it.key().toString(), it.value().toString());
  return m;
}

CloudUploadProgress CloudUploadProgress::fromCbor(const QCborValue& value) {
  const QCborMap map = value.toMap();
  CloudUploadProgress p;
  p.uploadId = map.value(QStringLiteral("uploadId")).toString();
  p.path = map.value(QStringLiteral("path")).toString();
  // Missing or non-integer counts read as 0, so a consumer dividing bytesTransferred by totalBytes
  // must check for zero.
  p.bytesTransferred = map.value(QStringLiteral("bytesTransferred")).toInteger();
  p.totalBytes = map.value(QStringLiteral("totalBytes")).toInteger();
  p.state = map.value(QStringLiteral("state")).toString();
  return p;
}

CloudStorageEvents::CloudStorageEvents() : channel_(QStringLiteral("vexo/cloud_storage/progress")) {
  // Every event is decoded and re-emitted unfiltered; listeners pick their own upload by uploadId.
  connect(&channel_, &ui::EventChannel::event, this, [this](const QCborValue& value) {
    Q_EMIT progress(CloudUploadProgress::fromCbor(value));
  });
  channel_.listen();
}

CloudStorageEvents* CloudStorageEvents::instance() {
  // The first call builds the object and starts listening; every later call returns the same one.
  static CloudStorageEvents* events = new CloudStorageEvents;  // lives for the process
  return events;
}

QCoro::Task<CloudStorageObject> CloudStorage::putFile(QString uploadId, QString path,
                                                      QString localPath, QString contentType,
                                                      QMap<QString, QString> customMetadata) {
  // Listening before the upload starts, so that its first event is seen.
  CloudStorageEvents::instance();
  QCborMap custom;
  for (auto it = customMetadata.cbegin(); it != customMetadata.cend(); ++it)
    custom.insert(it.key(), it.value());
  QCborMap args;
  args.insert(QStringLiteral("uploadId"), uploadId);
  args.insert(QStringLiteral("path"), path);
  args.insert(QStringLiteral("localPath"), localPath);
  // An empty content type is sent as CBOR null, not as an empty string, which is how the header's
  // "empty: none" reaches the plug-in.
  args.insert(QStringLiteral("contentType"),
              contentType.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(contentType));
  args.insert(QStringLiteral("customMetadata"), custom);
  const QCborValue reply = co_await callPlatform(storageChannel(), QStringLiteral("putFile"), args);
  co_return CloudStorageObject::fromCbor(reply);
}

QCoro::Task<void> CloudStorage::cancelUpload(QString uploadId) {
  QCborMap args;
  args.insert(QStringLiteral("uploadId"), uploadId);
  co_await callPlatform(storageChannel(), QStringLiteral("cancel"), args);
}

QCoro::Task<CloudStorageListing> CloudStorage::listAll(QString path) {
  const QCborMap args = pathArgs(path);
  // A reply that is not a map becomes an empty map, so the listing then has no items and no
  // prefixes.
  const QCborMap reply =
      (co_await callPlatform(storageChannel(), QStringLiteral("listAll"), args)).toMap();
  CloudStorageListing result;
  result.items = texts(reply.value(QStringLiteral("items")));
  result.prefixes = texts(reply.value(QStringLiteral("prefixes")));
  co_return result;
}

QCoro::Task<CloudStorageObject> CloudStorage::getMetadata(QString path) {
  const QCborMap args = pathArgs(path);
  const QCborValue reply =
      co_await callPlatform(storageChannel(), QStringLiteral("getMetadata"), args);
  co_return CloudStorageObject::fromCbor(reply);
}

QCoro::Task<QString> CloudStorage::getDownloadUrl(QString path) {
  const QCborMap args = pathArgs(path);
  const QCborValue reply =
      co_await callPlatform(storageChannel(), QStringLiteral("getDownloadURL"), args);
  // A reply that is not a string gives an empty text rather than an error.
  co_return reply.toString();
}

QCoro::Task<void> CloudStorage::deleteObject(QString path) {
  const QCborMap args = pathArgs(path);
  co_await callPlatform(storageChannel(), QStringLiteral("delete"), args);
}

}  // namespace vexo
