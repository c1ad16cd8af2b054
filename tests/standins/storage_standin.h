#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "standins/http_standin.h"

namespace vexo::test {

// A stand-in for cloud storage's JSON REST interface on 127.0.0.1, for the
// tests and for the run command. Objects are kept in a folder on disk (one
// data file and one metadata file each), so large files never sit in memory:
// uploads are written to disk as they arrive and downloads are sent from
// the file a piece at a time.
//
// Surface, under "/v0/b/<bucket>/o":
//   GET    ?prefix=&delimiter=&pageToken=&maxResults=   paged listing
//   GET    /<object>                                    metadata (custom
//          metadata under "metadata", "timeCreated", "updated", "size" as
//          text, "downloadTokens")
//   GET    /<object>?alt=media[&token=]                 the bytes; a token
//          that is not one of the object's download tokens is refused (403)
//   POST   ?uploadType=media&name=<object>              the body as the object
//   POST   ?uploadType=multipart&name=<object>          multipart/related:
//          a JSON metadata part (name, contentType, metadata), then the bytes
//   PATCH  /<object>                                    update metadata
//   DELETE /<object>                                    200 or 204; 404 when missing
// With an ID token required, requests without "Authorization: Firebase
// <token>" are refused (401), except downloads that carry a valid token.
//
// Failures can be scripted per operation and object: a status, a delay, a
// stall, for every request or the first N; a download's body can be cut,
// chunked, trickled or stalled midway. Objects of any size are served.
class StorageStandIn {
 public:
  struct Options {
    int port = 0;    // 0: the system picks one
    QString folder;  // where objects are kept; empty: a temporary folder
    QString bucket = QStringLiteral("vexo-test.appspot.com");
    int pageSize = 1000;     // listing entries per page (a request's maxResults wins)
    int deleteStatus = 204;  // the status of a successful delete (200 or 204)
  };

  // Operations, as failures and counters name them.
  static constexpr char kList[] = "list";
  static constexpr char kMetadata[] = "metadata";
  static constexpr char kUpload[] = "upload";
  static constexpr char kDownload[] = "download";
  static constexpr char kDelete[] = "delete";
  static constexpr char kUpdate[] = "update";

  struct Failure {
    QString operation = QStringLiteral("*");  // one of the above, or "*"
    QString name;  // the object name or list prefix; "" any; ending "*": a prefix
    int status = 503;
    QByteArray body = R"({"error":{"code":503,"message":"Service unavailable"}})";
    int delayMs = 0;     // wait, then answer as below
    bool stall = false;  // never answer
    int times = -1;      // only the first N matching requests; -1: every one
    // A download answered with its object, sent this way (any of these set
    // makes the download succeed with a shaped body rather than `status`):
    qint64 truncateAfter = -1;       // only this many bytes, then the connection closes
    bool chunked = false;            // chunked transfer encoding, no length announced
    qint64 chunkBytes = 256 * 1024;  // pieces of at most this many bytes,
    int chunkIntervalMs = 0;         // this long apart
    qint64 stallAfter = -1;          // this many bytes, then silence until the stand-in stops
    bool shapesBody() const {
      return truncateAfter >= 0 || chunked || chunkIntervalMs > 0 || stallAfter >= 0;
    }
  };

  StorageStandIn();
  explicit StorageStandIn(const Options& options);
  ~StorageStandIn();
  StorageStandIn(const StorageStandIn&) = delete;
  StorageStandIn& operator=(const StorageStandIn&) = delete;

  bool isRunning() const;
  int port() const;
  QString origin() const;
  QString bucket() const;
  QString folder() const;
  // The underlying server: recorded requests, extra routes.
  HttpStandIn& http();

  // Requests must carry this ID token ("" to accept any or none).
  void setRequiredIdToken(const QString& token);
  // Requests must carry an ID token that `check` accepts (say, one that the
  // identity stand-in signed); an empty function accepts any or none.
  void setIdTokenCheck(std::function<bool(const QString& token)> check);
  void addFailure(const Failure& failure);
  void clearFailures();
  // Requests seen for an operation since the start or the last reset.
  int requestCount(const QString& operation) const;
  void resetCounts();

  // The stored objects, for setting up and checking.
  void putObject(const QString& name, const QByteArray& bytes,
                 const QString& contentType = QString(),
                 const QMap<QString, QString>& customMetadata = {});
  // The same from a file on disk (copied, never read whole).
  void putObjectFile(const QString& name, const QString& localPath,
                     const QString& contentType = QString(),
                     const QMap<QString, QString>& customMetadata = {});
  bool hasObject(const QString& name) const;
  QByteArray objectBytes(const QString& name) const;  // small objects only
  QString objectFile(const QString& name) const;      // the data file on disk
  QJsonObject objectMetadata(const QString& name) const;
  // Overrides fields of an object's metadata (say, a "size" too large to store).
  void patchObjectMetadata(const QString& name, const QJsonObject& fields);
  QStringList objectNames() const;  // sorted
  void removeObject(const QString& name);
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexo::test
