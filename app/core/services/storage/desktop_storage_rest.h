#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "utils/exception.h"

class QNetworkAccessManager;

namespace vexo {

// A storage request answered with a status it does not accept.
class StorageHttpException : public Exception {
 public:
  StorageHttpException(int status, QString message)
      : Exception(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// One folder level of cloud storage: the full names of the objects directly
// in it, and the drive paths of the sub-folders below it (without their
// trailing "/").
struct StorageListResult {
  QStringList items;
  QStringList prefixes;
};

// What the metadata request tells of one object.
struct StorageObjectMetadata {
  std::optional<QString> contentType;
  std::optional<QString> downloadUrl;
  std::optional<qint64> size;
  std::optional<QDateTime> updated;
};

// The client of cloud storage's JSON REST interface ("/v0/b/<bucket>/o").
// The storage origin and the bucket are settings. Every request carries
// "Authorization: Firebase <ID token>" of the signed-in cloud user, or no
// such header when nobody is signed in. One request per call (a listing one
// per page), no retries; a call fails with vexo::Exception when its reply
// has another status than the ones it accepts, when the network fails, or
// when it runs out of time: a listing page, a metadata request or a delete
// must end within 30 s; an upload or download goes on as long as bytes keep
// moving and fails only after 300 s in which none moved either way. A
// reply body arrives whole or the call fails; one held in memory (all but
// downloadToFile's) fails once it passes the setting "max_reply_bytes".
//
// Files move as streams: uploadFile() sends the file from disk and
// downloadToFile() writes the reply into a temporary file beside the target,
// renamed into place once the whole body arrived. The byte-array forms are
// for small objects (markers, grid files).
class DesktopStorageRest {
 public:
  // Fails when the service repeats a page token, lists an entry that is not
  // below `prefix`, or goes on past 1,000 pages or 100,000 entries.
  static QCoro::Task<StorageListResult> list(QString prefix);
  // Every object name below `prefix`, depth first: a level's own objects
  // before those of its sub-folders; one request in flight at a time. The
  // limits of list() hold for all the levels together.
  static QCoro::Task<QStringList> listAllRecursive(QString prefix);
  static QCoro::Task<StorageObjectMetadata> metadata(QString path);
  // Returns the download URL of the written object, or none when the reply
  // carries no download token.
  static QCoro::Task<std::optional<QString>> uploadBytes(QString name, QByteArray bytes,
                                                         std::optional<QString> contentType);
  static QCoro::Task<std::optional<QString>> uploadString(QString name, QString text);
  static QCoro::Task<std::optional<QString>> uploadFile(QString name, QString localPath,
                                                        std::optional<QString> contentType);
  static QCoro::Task<QByteArray> downloadBytes(QString path);
  static QCoro::Task<void> downloadToFile(QString path, QString targetPath);
  // Deletes one object; an object that is already gone counts as deleted.
  static QCoro::Task<void> deleteObject(QString path);

  // "<origin>/v0/b/<bucket>/o/<path as one URI component>[?query]".
  static QString objectUrl(const QString& path, const QString& query = QString());
  // Keeps ASCII letters, digits and - _ . ! ~ * ' ( ); writes every other
  // byte of the UTF-8 form as "%" and two upper-case hexadecimal digits.
  static QString encodeComponent(const QString& text);

  // Tests: shorter limits (`shortLimit` for a whole short request,
  // `transferIdleLimit` for a transfer's stretch without progress); the
  // network manager to use.
  static void setTimeouts(std::chrono::milliseconds shortLimit,
                          std::chrono::milliseconds transferIdleLimit);
  static void setNetworkAccessManager(QNetworkAccessManager* manager);
  // Tests: the most pages and entries a listing takes.
  static void setListingLimits(int pages, qint64 entries);
  static QNetworkAccessManager* networkAccessManager();
};

}  // namespace vexo
