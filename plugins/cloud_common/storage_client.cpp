/*
 * Talks to the storage service's REST interface for one bucket: listing a folder, reading an
 * object's metadata and download URL, deleting and uploading. Requests carry the signed-in user's
 * ID token when there is one and go through performHttp. Non-2xx or failed exchanges become a
 * CloudError through failureOf, and object replies are parsed against the storage schema into
 * StorageObjectInfo. Object names lose their empty segments and travel as one percent-encoded path
 * component, so slashes inside a name become %2F. Uploads stream a multipart body from the local
 * file through MultipartSource, with a stall limit instead of an overall one, progress counted in
 * file bytes, and a cancel flag.
 */
#include "cloud_common/storage_client.h"

#include <curl/curl.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cstring>

#include "cloud_common/cloud_error.h"
#include "cloud_common/http_client.h"
#include "cloud_common/json_document.h"
#include "cloud_common/storage_generated.h"
#include "cloud_common/storage_schema.h"

namespace vexo::cloud {
namespace {

constexpr int kTimeoutSeconds = 30;      // list (each page), metadata, delete
constexpr int kUploadStallSeconds = 60;  // an upload fails when nothing moves this long
// At most this many bytes of an error reply's body go into the CloudError message.
constexpr int kMaxBodyInMessage = 1000;
// The most pages and entries one listing takes.
constexpr int kMaxListPages = 1000;
constexpr qsizetype kMaxListEntries = 100000;

QString text(const flatbuffers::String* s) {
  return s ? QString::fromUtf8(s->c_str(), qsizetype(s->size())) : QString();
}

// what names the reply that failed, e.g. "list" gives "Unexpected reply from the storage service
// (list)."
CloudError unexpectedReply(const QString& what) {
  return CloudError(QStringLiteral("unknown"),
                    QStringLiteral("Unexpected reply from the storage service (%1).").arg(what));
}

CloudError failureOf(const HttpResponse& response) {
  using Outcome = HttpResponse::Outcome;
  // Checked before the answered test, since a canceled exchange has no answer either.
  if (response.outcome == Outcome::Canceled)
    return CloudError(QStringLiteral("canceled"), QStringLiteral("The operation was canceled."));
  if (!response.answered())
    return CloudError(
        QStringLiteral("retry-limit-exceeded"),
        QStringLiteral("The storage service could not be reached: ") + response.error);
  // Only 401, 403 and 404 get codes of their own; e.g. a 500 is "unknown" with "HTTP 500: "
  // followed by up to 1000 bytes of the body.
  QString code = QStringLiteral("unknown");
  if (response.status == 401) code = QStringLiteral("unauthenticated");
  if (response.status == 403) code = QStringLiteral("unauthorized");
  if (response.status == 404) code = QStringLiteral("object-not-found");
  return CloudError(code, QStringLiteral("HTTP %1: %2")
                              .arg(response.status)
                              .arg(QString::fromUtf8(response.body.left(kMaxBodyInMessage))));
}

// The signed-in user's token as the "Authorization" header; none signed out.
QList<QByteArray> authorization() {
  std::optional<QString> token;
  try {
    token = CloudApp::idToken(false);
  } catch (const CloudError& e) {
    // A failed refresh becomes "unauthenticated", with the refresh's own message appended.
    throw CloudError(QStringLiteral("unauthenticated"),
                     QStringLiteral("The ID token could not be refreshed: ") + e.message());
  }
  // No token means no header: the request goes out without one.
  if (!token) return {};
  return {"Authorization: Firebase " + token->toUtf8()};
}

StorageObjectInfo objectInfo(const fb::StorageObject* o) {
  StorageObjectInfo info;
  info.name = text(o->name());
  info.bucket = text(o->bucket());
  info.contentType = text(o->contentType());
  info.timeCreated = text(o->timeCreated());
  info.updated = text(o->updated());
  // Size is set only when the reply has the field, so a missing size keeps the struct's default.
  if (flatbuffers::IsFieldPresent(o, fb::StorageObject::VT_SIZE)) info.size = o->size();
  info.md5Hash = text(o->md5Hash());
  // Example: "t1, t2,," gives ["t1", "t2"].
  for (const QString& token : text(o->downloadTokens()).split(QLatin1Char(',')))
    if (!token.trimmed().isEmpty()) info.downloadTokens << token.trimmed();
  // Custom metadata arrives as a flexbuffer; anything other than a map is ignored.
  if (o->metadata()) {
    const flexbuffers::Reference root = o->metadata_flexbuffer_root();
    if (root.IsMap()) {
      const flexbuffers::Map map = root.AsMap();
      const flexbuffers::TypedVector keys = map.Keys();
      const flexbuffers::Vector values = map.Values();
      for (size_t i = 0; i < keys.size(); ++i) {
        const flexbuffers::Reference value = values[i];
        // Null values are dropped rather than stored as text.
        if (value.IsNull()) continue;
        // Strings are taken as they are; other values are rendered as text, e.g. the number 5 as
        // "5".
        const std::string v = value.IsString() ? value.AsString().str() : value.ToString();
        info.customMetadata.insert(QString::fromStdString(keys[i].AsKey()),
                                   QString::fromStdString(v));
      }
    }
  }
  return info;
}

StorageObjectInfo parseObject(const HttpResponse& response) {
  auto doc = JsonDocument::parse(schema_text::k_storage, "StorageObject", response.body);
  if (!doc) throw unexpectedReply(QStringLiteral("object"));
  return objectInfo(doc->root<fb::StorageObject>());
}

// GET or DELETE of one object: no body, the current token and the 30-second limit.
HttpResponse simpleRequest(const QByteArray& method, const QByteArray& url) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers = authorization();
  request.timeoutSeconds = kTimeoutSeconds;
  return performHttp(request);
}

// The multipart body of an upload: the metadata part, then the file's bytes
// read as curl asks for them, then the closing boundary.
class MultipartSource {
 public:
  // file is borrowed and must stay open while curl reads; fileSize is fixed here, so the body
  // length never follows later changes to the file.
  MultipartSource(QByteArray head, QFile* file, qint64 fileSize, QByteArray tail)
      : head_(std::move(head)), file_(file), fileSize_(fileSize), tail_(std::move(tail)) {}

  // Example: a 300-byte head, a 1000-byte file and a 50-byte tail give 1350, the size declared to
  // curl.
  qint64 totalSize() const { return head_.size() + fileSize_ + tail_.size(); }
  qint64 headSize() const { return head_.size(); }
  bool fileFailed() const { return fileFailed_; }

  // Fills as much of buffer as it can, crossing from head to file to tail within one call; apart
  // from an abort, it returns less than size only at the end of the body, and 0 after its last
  // byte.
  size_t read(char* buffer, size_t size) {
    size_t written = 0;
    while (written < size) {
      const size_t room = size - written;
      // offset_ counts head bytes only; take serves the head alone.
      if (offset_ < head_.size()) {
        written += take(head_, buffer + written, room);
      } else if (fileRead_ < fileSize_) {
        // Example: with 512 bytes of room and 100 file bytes left, only 100 are asked for, and the
        // loop moves on to the tail in the same call.
        const qint64 want = std::min<qint64>(qint64(room), fileSize_ - fileRead_);
        const qint64 got = file_->read(buffer + written, want);
        if (got <= 0) {  // the file shrank or cannot be read any more
          fileFailed_ = true;
          // curl stops the exchange on this value; fileFailed_ lets putFile tell it apart from a
          // cancel, which ends the same way.
          return CURL_READFUNC_ABORT;
        }
        fileRead_ += got;
        written += size_t(got);
      } else if (tailOffset_ < tail_.size()) {
        const size_t n = std::min<size_t>(room, size_t(tail_.size() - tailOffset_));
        memcpy(buffer + written, tail_.constData() + tailOffset_, n);
        tailOffset_ += qsizetype(n);
        written += n;
      } else {
        // Every part has been sent.
        break;
      }
    }
    return written;
  }

 private:
  size_t take(const QByteArray& part, char* out, size_t room) {
    const size_t n = std::min<size_t>(room, size_t(part.size() - offset_));
    memcpy(out, part.constData() + offset_, n);
    offset_ += qsizetype(n);
    return n;
  }

  QByteArray head_;
  QFile* file_;
  qint64 fileSize_;
  QByteArray tail_;
  qsizetype offset_ = 0;
  qint64 fileRead_ = 0;
  qsizetype tailOffset_ = 0;
  bool fileFailed_ = false;
};

}  // namespace

// An empty bucket fails here, so no URL is ever built with an empty bucket segment.
StorageClient::StorageClient(CloudOptions options) : options_(std::move(options)) {
  if (options_.storageBucket.isEmpty())
    throw CloudError(QStringLiteral("no-default-bucket"),
                     QStringLiteral("No storage bucket is set in the cloud app's options."));
}

// Drops empty segments: "/a//b/" becomes "a/b", and "/" or "" becomes "".
QString StorageClient::normalizePath(const QString& path) {
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QByteArray StorageClient::bucketUrl() const {
  return options_.storageOrigin.toUtf8() + "/v0/b/" + uriComponent(options_.storageBucket);
}

// query is appended unchanged, so its values must already be encoded.
QByteArray StorageClient::objectUrl(const QString& path, const QByteArray& query) const {
  const QString name = normalizePath(path);
  if (name.isEmpty())
    throw CloudError(QStringLiteral("invalid-argument"),
                     QStringLiteral("The operation needs the path of an object."));
  // Example: "photos/cat 1.png" becomes ".../o/photos%2Fcat%201.png", with the whole name as one
  // segment.
  QByteArray url = bucketUrl() + "/o/" + uriComponent(name);
  if (!query.isEmpty()) url += "?" + query;
  return url;
}

StorageListing StorageClient::listAll(const QString& path) const {
  // Example: "/photos/" becomes the prefix "photos/"; an empty path lists the top level with the
  // prefix "".
  QString prefix = normalizePath(path);
  if (!prefix.isEmpty()) prefix += QLatin1Char('/');
  HttpRequest request;
  request.headers = authorization();  // one token for the whole listing
  request.timeoutSeconds = kTimeoutSeconds;
  StorageListing listing;
  QString pageToken;
  // Page tokens already followed; a repeated one would loop.
  QSet<QString> seenTokens;
  for (int page = 0;; ++page) {
    // A service that never stops handing out pages does not keep the
    // listing going for ever.
    if (page == kMaxListPages)
      throw CloudError(
          QStringLiteral("unknown"),
          QStringLiteral("The storage listing did not end within %1 pages.").arg(kMaxListPages));
    // With "/" as the delimiter, deeper names collapse into prefixes, e.g. "photos/cats/" for
    // "photos/cats/a.png".
    QByteArray query = "prefix=" + queryComponent(prefix) + "&delimiter=" + queryComponent("/");
    if (!pageToken.isEmpty()) query += "&pageToken=" + queryComponent(pageToken);
    // Only the URL changes between pages; the headers and the limit stay as set above.
    request.url = bucketUrl() + "/o?" + query;
    const HttpResponse response = performHttp(request);
    if (!response.ok()) throw failureOf(response);
    auto doc = JsonDocument::parse(schema_text::k_storage, "ListReply", response.body);
    if (!doc) throw unexpectedReply(QStringLiteral("list"));
    const auto* reply = doc->root<fb::ListReply>();
    if (reply->prefixes())
      for (const auto* entry : *reply->prefixes()) {
        QString folder = text(entry);
        // Example: "photos/cats/" is listed as "photos/cats".
        if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        listing.prefixes << folder;
      }
    if (reply->items())
      for (const auto* item : *reply->items()) {
        const QString name = text(item->name());
        if (!name.isEmpty()) listing.items << name;
      }
    // Counted over all pages so far, after this page is added.
    if (listing.prefixes.size() + listing.items.size() > kMaxListEntries)
      throw CloudError(
          QStringLiteral("unknown"),
          QStringLiteral("The storage listing gave more than %1 entries.").arg(kMaxListEntries));
    pageToken = text(reply->nextPageToken());
    // An empty or absent next-page token ends the listing.
    if (pageToken.isEmpty()) return listing;
    if (seenTokens.contains(pageToken)) throw unexpectedReply(QStringLiteral("repeated page"));
    seenTokens.insert(pageToken);
  }
}

StorageObjectInfo StorageClient::metadata(const QString& path) const {
  // objectUrl throws invalid-argument for an empty path before anything is sent.
  const HttpResponse response = simpleRequest("GET", objectUrl(path));
  if (!response.ok()) throw failureOf(response);
  return parseObject(response);
}

QString StorageClient::downloadUrl(const QString& path) const {
  // Costs one metadata request; the URL uses the first of the object's tokens.
  const StorageObjectInfo info = metadata(path);
  if (info.downloadTokens.isEmpty())
    throw CloudError(QStringLiteral("no-download-url"),
                     QStringLiteral("The object has no download token."));
  // Example: "a/b.png" with token "t" gives ".../o/a%2Fb.png?alt=media&token=t".
  return QString::fromUtf8(
      objectUrl(path, "alt=media&token=" + uriComponent(info.downloadTokens.first())));
}

void StorageClient::remove(const QString& path) const {
  const HttpResponse response = simpleRequest("DELETE", objectUrl(path));
  if (!response.ok()) throw failureOf(response);
}

StorageObjectInfo StorageClient::putFile(const StorageUpload& upload) const {
  const QString name = normalizePath(upload.path);
  if (name.isEmpty())
    throw CloudError(QStringLiteral("invalid-argument"),
                     QStringLiteral("The upload needs the path of an object."));
  // The part header falls back to application/octet-stream, while the metadata part gets a
  // contentType field only when the caller set one.
  const QString contentType = upload.contentType.isEmpty()
                                  ? QStringLiteral("application/octet-stream")
                                  : upload.contentType;
  // The type is written into a header line of the body, where a line break would end that header
  // early.
  if (contentType.contains(QLatin1Char('\r')) || contentType.contains(QLatin1Char('\n')))
    throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Bad content type."));
  QFile file(upload.localPath);
  if (!file.open(QIODevice::ReadOnly))
    throw CloudError(QStringLiteral("unknown"),
                     QStringLiteral("Cannot read the local file: ") + file.errorString());
  // Taken once before sending; the declared body length depends on it.
  const qint64 fileSize = file.size();

  QJsonObject custom;
  for (auto it = upload.customMetadata.cbegin(); it != upload.customMetadata.cend(); ++it)
    custom.insert(it.key(), it.value());
  QJsonObject metadata;
  metadata.insert(QStringLiteral("name"), name);
  if (!upload.contentType.isEmpty()) metadata.insert(QStringLiteral("contentType"), contentType);
  // Always sent, as an empty object when there is no custom metadata.
  metadata.insert(QStringLiteral("metadata"), custom);

  // Id128 gives the UUID as 32 hex digits without braces or dashes; a fresh random boundary for
  // each upload makes a clash with the file's bytes unlikely.
  const QByteArray boundary = "vexo-" + QUuid::createUuid().toByteArray(QUuid::Id128);
  MultipartSource source("--" + boundary +
                             "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n" +
                             QJsonDocument(metadata).toJson(QJsonDocument::Compact) + "\r\n--" +
                             boundary + "\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n",
                         &file, fileSize, "\r\n--" + boundary + "--\r\n");

  HttpRequest request;
  request.method = "POST";
  request.url = bucketUrl() + "/o?uploadType=multipart&name=" + uriComponent(name);
  request.headers = authorization();
  request.headers << "X-Goog-Upload-Protocol: multipart"
                  << "Content-Type: multipart/related; boundary=" + boundary;
  // Both lambdas hold references to locals of this frame, which is valid only because performHttp
  // blocks until the exchange ends.
  request.source = [&source](char* buffer, size_t size) { return source.read(buffer, size); };
  request.bodySize = source.totalSize();
  // The upload may take any length of time; it fails only when nothing moves for
  // kUploadStallSeconds or when canceled.
  request.timeoutSeconds = 0;
  request.stallSeconds = kUploadStallSeconds;
  request.cancel = upload.cancel;
  if (upload.onProgress)
    request.onProgress = [&upload, &source, fileSize](qint64 sent) {
      // Turns body bytes into file bytes. Example: with a 300-byte head and a 1000-byte file, sent
      // 200 reports 0, sent 800 reports 500, and sent 1350 (tail included) reports 1000.
      upload.onProgress(std::clamp<qint64>(sent - source.headSize(), 0, fileSize), fileSize);
    };
  const HttpResponse response = performHttp(request);
  // Checked before the response: a failed file read aborts the transfer just as a cancel does, and
  // would otherwise be reported as "canceled".
  if (source.fileFailed())
    throw CloudError(QStringLiteral("unknown"),
                     QStringLiteral("The local file changed while it was sent."));
  if (!response.ok()) throw failureOf(response);
  // The 2xx reply describes the new object.
  return parseObject(response);
}

}  // namespace vexo::cloud
