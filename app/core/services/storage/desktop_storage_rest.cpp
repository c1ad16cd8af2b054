/*
 * Talks to a storage REST service over HTTP. URLs are built from the configured origin and bucket,
 * and each request carries the signed-in user's ID token when one can be had. Every request goes
 * through `send`, which turns transport failures, timeouts and bodies that differ from their
 * announced length into Exceptions; callers then judge the status themselves. Listings page
 * through one level at a time within a budget of pages and entries, and the recursive walk spends
 * a single budget across all its levels, so a service that keeps answering cannot keep it busy
 * forever. Transfers use an idle limit and short requests a total limit; these limits, the listing
 * limits and the network manager are process-wide globals that the static setters replace for
 * later requests.
 */
#include "services/storage/desktop_storage_rest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>

#include "services/api/http_request.h"
#include "services/platform/cloud_auth.h"
#include "utils/app_settings.h"
#include "utils/download_mark.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "utils/trusted_network.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;

// Listings, metadata and deletes: the whole request; transfers: the
// longest stretch without a byte moving.
std::chrono::milliseconds gShortLimit = 30s;
// Used as the idle limit of uploads and downloads, never as a total limit, so a large file may
// take as long as it needs while bytes keep moving.
std::chrono::milliseconds gLongLimit = 300s;
// A QPointer becomes null when its manager is destroyed, and networkAccessManager() then falls
// back to appNetworkManager().
QPointer<QNetworkAccessManager> gManager;
// The most pages and entries one listing takes (a recursive listing, all of
// its levels together): a service that never stops handing out pages ends.
int gMaxListPages = 1000;
// Both limits are copied into a fresh ListBudget when a listing starts, so setListingLimits
// affects only listings begun afterwards.
qint64 gMaxListEntries = 100000;

QString origin() {
  QString value = AppSettings::instance().value(QString::fromLatin1(settings_keys::kStorageOrigin));
  while (value.endsWith(QLatin1Char('/'))) value.chop(1);
  if (value.isEmpty()) throw Exception(QStringLiteral("Storage origin is not set"));
  return value;
}

// Read from the settings on every call, so a changed bucket applies to the next request.
QString bucket() {
  return AppSettings::instance().value(QString::fromLatin1(settings_keys::kStorageBucket));
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Form encoding of a query value: a space as "+".
QByteArray formEncode(const QString& value) {
  // Each UTF-8 byte outside A-Z, a-z, 0-9 and "-_.*" becomes "%XX" in upper-case hex, and a space
  // becomes "+"; for example "a b/c" gives "a+b%2Fc".
  QByteArray out;
  for (const char c : value.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '_' || u == '.' || u == '*') {
      out.append(c);
    } else if (u == ' ') {
      out.append('+');
    } else {
      // High nibble, then low nibble: the byte 0x2F ("/") is written as "%2F".
      out.append('%');
      out.append(QByteArray::number(u >> 4, 16).toUpper());
      out.append(QByteArray::number(u & 0xF, 16).toUpper());
    }
  }
  return out;
}

// The text is taken as already percent-encoded, so the escapes made by formEncode and
// encodeComponent are sent unchanged; in StrictMode, ill-formed input gives an invalid URL instead
// of being repaired.
QUrl strictUrl(const QString& text) { return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode); }

// The download URL from a reply's "downloadTokens" (the first token).
std::optional<QString> downloadUrlOf(const QString& path, const QJsonObject& json) {
  const QString tokens = json.value(QStringLiteral("downloadTokens")).toString();
  if (tokens.isEmpty()) return std::nullopt;
  // The tokens are comma-separated: "abc, def" gives "abc", and the URL then ends in
  // "?alt=media&token=abc".
  const QString first = tokens.split(QLatin1Char(',')).first().trimmed();
  if (first.isEmpty()) return std::nullopt;
  return DesktopStorageRest::objectUrl(
      path, QStringLiteral("alt=media&token=") + QString::fromLatin1(formEncode(first)));
}

// Throws on text that is not JSON, and also on valid JSON whose top level is not an object, such
// as an array.
QJsonObject decodeObject(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("FormatException: ") + error.errorString());
  if (!doc.isObject()) throw Exception(QStringLiteral("FormatException: not a JSON object"));
  return doc.object();
}

// Never throws: an empty token and any failure both give none, and the request is then sent
// without an Authorization header.
QCoro::Task<std::optional<QString>> idToken() {
  try {
    const QString token = co_await CloudAuth::idToken(false);
    if (token.isEmpty()) co_return std::nullopt;
    co_return token;
  } catch (...) {
    // Nobody signed in, or the token could not be had: the request goes
    // without one and the service answers for itself.
    co_return std::nullopt;
  }
}

enum class Verb { Get, Post, Delete };

struct Request {
  Verb verb = Verb::Get;
  QUrl url;
  std::optional<QString> token;
  QByteArray contentType;
  QByteArray body;
  QIODevice* bodyDevice = nullptr;  // streamed body (outlives the request)
  // The whole request must end within `limit`; a transfer instead ends
  // only after `idleLimit` without a byte moving either way (0: no limit).
  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds idleLimit{0};
  QString operation;  // "list", "upload", ... for the failure texts
  QString subject;    // the path or prefix
  // Takes the body of a 200 reply piece by piece instead of collecting it;
  // false stops the transfer.
  std::function<bool(const QByteArray&)> sink;
};

// Sends one request through the app's request layer and waits for its end.
QCoro::Task<HttpReply> send(Request request) {
  HttpRequest http;
  http.method = request.verb == Verb::Get    ? QByteArrayLiteral("GET")
                : request.verb == Verb::Post ? QByteArrayLiteral("POST")
                                             : QByteArrayLiteral("DELETE");
  http.url = request.url;
  // Sent only when a token was had; an anonymous request carries no Authorization header.
  if (request.token) http.addHeader("Authorization", "Firebase " + request.token->toUtf8());
  if (!request.contentType.isEmpty()) http.addHeader("Content-Type", request.contentType);
  // Bodies as they are stored, so that their length can be checked.
  http.addHeader("Accept-Encoding", "identity");
  http.body = std::move(request.body);
  http.bodyDevice = request.bodyDevice;
  // The idle limit is set first and the total limit after it: a short request has an idle limit of
  // 0 and a transfer a total of 0, so each request is bounded in exactly one way.
  http.deadline = HttpDeadline::idle(int(request.idleLimit.count()));
  http.deadline.totalMs = int(request.limit.count());
  // An object streamed to its file may have any size; a body held in memory
  // (a listing page, metadata, a small object) has the app's reply limit.
  http.maxReplyBytes = request.sink ? -1 : 0;
  http.sink = std::move(request.sink);
  http.manager = QPointer<QNetworkAccessManager>(DesktopStorageRest::networkAccessManager());

  // Quoted once so that every failure text names the path the same way, for example "Storage list
  // failed for "a/": ...".
  const QString subject = quoted(request.subject);
  HttpReply reply;
  try {
    // Replies of any status come back here; only failures of the transfer itself throw
    // HttpFailure, and each is turned into an Exception naming the operation and the subject.
    reply = co_await http::send(std::move(http));
  } catch (const HttpFailure& failure) {
    if (failure.isTimeout())
      throw Exception(
          QStringLiteral("Storage %1 timed out for %2").arg(request.operation, subject));
    if (failure.kind() == HttpFailure::Kind::writeFailed)
      throw Exception(QStringLiteral("Storage %1 for %2 could not be written to disk")
                          .arg(request.operation, subject));
    throw Exception(QStringLiteral("Storage %1 failed for %2: %3")
                        .arg(request.operation, subject, failure.message()));
  }
  // Qt sends a request again when its connection drops mid-reply, and the
  // pieces of both replies then arrive one after the other: only a body of
  // exactly the announced length is the object.
  if (reply.status == 200 && reply.announcedLength && *reply.announcedLength != reply.bodyBytes)
    throw Exception(QStringLiteral("Storage %1 failed for %2: %3 of %4 bytes arrived")
                        .arg(request.operation, subject)
                        .arg(reply.bodyBytes)
                        .arg(*reply.announcedLength));
  co_return reply;
}

// What is left to a listing of its pages and entries.
struct ListBudget {
  // Shared through a shared_ptr by every level of one walk, so the pages and entries of all levels
  // together count against one limit.
  int pages = gMaxListPages;
  qint64 entries = gMaxListEntries;
};

QCoro::Task<StorageListResult> listLevel(QString prefix, std::shared_ptr<ListBudget> budget) {
  const std::optional<QString> token = co_await idToken();
  // "docs" becomes "docs/" so that only names inside that folder match; an empty prefix stays
  // empty and lists the top of the bucket.
  QString normalised = prefix;
  if (!normalised.isEmpty() && !normalised.endsWith(QLatin1Char('/')))
    normalised += QLatin1Char('/');
  StorageListResult result;
  QString pageToken;
  QSet<QString> seenTokens;
  // An entry of this level: below the listed prefix, and not the prefix itself.
  auto below = [&normalised](const QString& name) {
    // With normalised "a/": "a/b" is below it, while "a/" itself and "ab" are not.
    return name.size() > normalised.size() && name.startsWith(normalised);
  };
  auto outside = [&normalised](const QString& name) {
    return Exception(QStringLiteral("Storage list for %1 gave %2, which is not below it")
                         .arg(quoted(normalised), quoted(name)));
  };
  const QString base = origin() + QStringLiteral("/v0/b/") + bucket() + QStringLiteral("/o");
  for (;;) {
    // Checked before each page is asked for, so a budget of N pages allows exactly N requests
    // across the whole walk.
    if (budget->pages <= 0)
      throw Exception(QStringLiteral("Storage list for %1 did not end within %2 pages")
                          .arg(quoted(normalised))
                          .arg(gMaxListPages));
    --budget->pages;
    // The "/" delimiter (sent as "%2F") makes the service return the objects directly at this
    // level as items and the deeper folders as prefixes.
    QByteArray query = "prefix=" + formEncode(normalised) + "&delimiter=" + formEncode("/");
    if (!pageToken.isEmpty()) query += "&pageToken=" + formEncode(pageToken);
    Request request;
    request.url = strictUrl(base + QLatin1Char('?') + QString::fromLatin1(query));
    request.token = token;
    request.limit = gShortLimit;
    request.operation = QStringLiteral("list");
    request.subject = normalised;
    const HttpReply reply = co_await send(std::move(request));
    if (reply.status != 200)
      throw StorageHttpException(reply.status,
                                 QStringLiteral("Storage list HTTP %1 for %2: %3")
                                     .arg(reply.status)
                                     .arg(quoted(normalised), QString::fromUtf8(reply.body)));
    const QJsonObject json = decodeObject(reply.body);
    const QJsonArray prefixes = json.value(QStringLiteral("prefixes")).toArray();
    const QJsonArray items = json.value(QStringLiteral("items")).toArray();
    // All entries of the page are counted, including those later skipped: with 100 entries left, a
    // page of 40 prefixes and 61 items makes the budget -1 and the listing fails.
    budget->entries -= prefixes.size() + items.size();
    if (budget->entries < 0)
      throw Exception(QStringLiteral("Storage list for %1 gave more than %2 entries")
                          .arg(quoted(normalised))
                          .arg(gMaxListEntries));
    // A sub-folder that is not below this level would be walked again and
    // again, and an object outside it is none of the caller's.
    for (const QJsonValue& entry : prefixes) {
      QString text = entry.toString();
      // "a/b/" is stored as "a/b"; listLevel adds the slash back when walk descends into it.
      if (text.endsWith(QLatin1Char('/'))) text.chop(1);
      if (!below(text)) throw outside(entry.toString());
      result.prefixes.append(text);
    }
    for (const QJsonValue& entry : items) {
      const QString name = entry.toObject().value(QStringLiteral("name")).toString();
      // An item without a name is skipped rather than rejected.
      if (name.isEmpty()) continue;
      if (!below(name)) throw outside(name);
      result.items.append(name);
    }
    // An absent or empty nextPageToken ends the listing with everything collected so far.
    pageToken = json.value(QStringLiteral("nextPageToken")).toString();
    if (pageToken.isEmpty()) co_return result;
    // A page asked for twice would be answered the same way for ever.
    if (seenTokens.contains(pageToken))
      throw Exception(QStringLiteral("Storage list for %1 repeated the page token %2")
                          .arg(quoted(normalised), quoted(pageToken)));
    // Every token this level has used is remembered, so a cycle of any length (A, B, A) is caught,
    // not only the same token twice in a row.
    seenTokens.insert(pageToken);
  }
}

// Depth-first: the items of a level come before those of its sub-folders, and folder prefixes are
// never added to `names`; a failure at any level aborts the whole walk.
QCoro::Task<void> walk(QString prefix, QStringList* names, std::shared_ptr<ListBudget> budget) {
  const StorageListResult level = co_await listLevel(prefix, budget);
  names->append(level.items);
  for (const QString& sub : level.prefixes) co_await walk(sub, names, budget);
}

// Accepts a size given as a JSON string ("1234") or as a number (1234); any other type, or text
// that does not parse as an integer, gives none.
std::optional<qint64> sizeOf(const QJsonValue& value) {
  QString text;
  if (value.isString())
    text = value.toString();
  else if (value.isDouble())
    text = QString::number(value.toInteger());
  else
    return std::nullopt;
  bool ok = false;
  const qint64 size = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return size;
}

std::optional<QDateTime> timeOf(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  // Accepts only an ISO 8601 string; any other type or text that does not parse gives none.
  const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time;
}

// The upload of one object: from bytes or streamed from `device`.
QCoro::Task<std::optional<QString>> upload(QString name, QByteArray bytes, QIODevice* device,
                                           std::optional<QString> contentType) {
  // Either `bytes` or `device` carries the body. The name is sent as a query value encoded by
  // encodeComponent, and the result is the download URL built from the reply's first download
  // token, or none when the reply has no token.
  const std::optional<QString> token = co_await idToken();
  Request request;
  request.verb = Verb::Post;
  request.url = strictUrl(origin() + QStringLiteral("/v0/b/") + bucket() +
                          QStringLiteral("/o?uploadType=media&name=") +
                          DesktopStorageRest::encodeComponent(name));
  request.token = token;
  // A missing or empty content type is sent as "application/octet-stream".
  request.contentType = contentType && !contentType->isEmpty()
                            ? contentType->toUtf8()
                            : QByteArrayLiteral("application/octet-stream");
  request.body = std::move(bytes);
  request.bodyDevice = device;
  request.idleLimit = gLongLimit;
  request.operation = QStringLiteral("upload");
  request.subject = name;
  const HttpReply reply = co_await send(std::move(request));
  if (reply.status != 200)
    throw StorageHttpException(reply.status, QStringLiteral("Storage upload HTTP %1 for %2: %3")
                                                 .arg(reply.status)
                                                 .arg(quoted(name), QString::fromUtf8(reply.body)));
  co_return downloadUrlOf(name, decodeObject(reply.body));
}

// A request on the object at `path`, for the failure texts `operation`:
// a transfer of its bytes, or a short request.
enum class Kind { Short, Transfer };
// A transfer gets only an idle limit, and a short request only a total limit.
Request objectRequest(const QString& path, const QString& query,
                      const std::optional<QString>& token, Kind kind, const QString& operation) {
  Request request;
  request.url = strictUrl(DesktopStorageRest::objectUrl(path, query));
  request.token = token;
  if (kind == Kind::Transfer)
    request.idleLimit = gLongLimit;
  else
    request.limit = gShortLimit;
  request.operation = operation;
  request.subject = path;
  return request;
}

// The failure of `operation` on the object at `path` that answered `status`.
StorageHttpException objectFailure(int status, const QString& operation, const QString& path) {
  return StorageHttpException(
      status,
      QStringLiteral("Storage %1 HTTP %2 for %3").arg(operation).arg(status).arg(quoted(path)));
}

}  // namespace

// Keeps A-Z, a-z, 0-9 and "-_.!~*'()" and percent-encodes every other UTF-8 byte, including "/",
// so a whole path fits in one URL segment: "Ann/a b.pdf" gives "Ann%2Fa%20b.pdf". Unlike
// formEncode, a space becomes "%20", not "+".
QString DesktopStorageRest::encodeComponent(const QString& text) {
  QByteArray out;
  for (const char c : text.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        QByteArray("-_.!~*'()").contains(c)) {
      out.append(c);
    } else {
      out.append('%');
      out.append(QByteArray::number(u >> 4, 16).toUpper());
      out.append(QByteArray::number(u & 0xF, 16).toUpper());
    }
  }
  return QString::fromLatin1(out);
}

// `query` is appended as given, so the caller must already have encoded it, as downloadUrlOf does
// with the token.
QString DesktopStorageRest::objectUrl(const QString& path, const QString& query) {
  QString url = origin() + QStringLiteral("/v0/b/") + bucket() + QStringLiteral("/o/") +
                encodeComponent(path);
  if (!query.isEmpty()) url += QLatin1Char('?') + query;
  return url;
}

// Changes only requests built after the call; requests already sent keep their limits.
void DesktopStorageRest::setTimeouts(std::chrono::milliseconds shortLimit,
                                     std::chrono::milliseconds transferIdleLimit) {
  gShortLimit = shortLimit;
  gLongLimit = transferIdleLimit;
}

// Passing null makes the next request fall back to appNetworkManager().
void DesktopStorageRest::setNetworkAccessManager(QNetworkAccessManager* manager) {
  gManager = manager;
}

QNetworkAccessManager* DesktopStorageRest::networkAccessManager() {
  if (!gManager) gManager = appNetworkManager();
  return gManager;
}

void DesktopStorageRest::setListingLimits(int pages, qint64 entries) {
  gMaxListPages = pages;
  gMaxListEntries = entries;
}

// One level only, with a fresh budget for each call.
QCoro::Task<StorageListResult> DesktopStorageRest::list(QString prefix) {
  co_return co_await listLevel(std::move(prefix), std::make_shared<ListBudget>());
}

// Only object names are returned, never folder prefixes, all drawn from one budget.
QCoro::Task<QStringList> DesktopStorageRest::listAllRecursive(QString prefix) {
  QStringList names;
  co_await walk(std::move(prefix), &names, std::make_shared<ListBudget>());
  co_return names;
}

// Fields missing from the reply, or of the wrong JSON type, are left empty in the result rather
// than failing the call.
QCoro::Task<StorageObjectMetadata> DesktopStorageRest::metadata(QString path) {
  const std::optional<QString> token = co_await idToken();
  Request request = objectRequest(path, QString(), token, Kind::Short, QStringLiteral("metadata"));
  const HttpReply reply = co_await send(std::move(request));
  if (reply.status != 200) throw objectFailure(reply.status, QStringLiteral("metadata"), path);
  const QJsonObject json = decodeObject(reply.body);
  StorageObjectMetadata meta;
  meta.size = sizeOf(json.value(QStringLiteral("size")));
  meta.updated = timeOf(json.value(QStringLiteral("updated")));
  if (json.value(QStringLiteral("contentType")).isString())
    meta.contentType = json.value(QStringLiteral("contentType")).toString();
  meta.downloadUrl = downloadUrlOf(path, json);
  co_return meta;
}

QCoro::Task<std::optional<QString>> DesktopStorageRest::uploadBytes(
    QString name, QByteArray bytes, std::optional<QString> contentType) {
  co_return co_await upload(std::move(name), std::move(bytes), nullptr, std::move(contentType));
}

// The content type is always "text/csv", whatever the text holds.
QCoro::Task<std::optional<QString>> DesktopStorageRest::uploadString(QString name, QString text) {
  std::optional<QString> type = QStringLiteral("text/csv");
  co_return co_await upload(std::move(name), text.toUtf8(), nullptr, std::move(type));
}

QCoro::Task<std::optional<QString>> DesktopStorageRest::uploadFile(
    QString name, QString localPath, std::optional<QString> contentType) {
  // The QFile lives in this coroutine's frame until the upload finishes, so the streamed body
  // device outlives the request, as Request requires.
  QFile file(localPath);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(localPath, file.errorString()));
  co_return co_await upload(std::move(name), QByteArray(), &file, std::move(contentType));
}

// The whole body is held in memory, so it falls under the app's limit on reply size, unlike
// downloadToFile.
QCoro::Task<QByteArray> DesktopStorageRest::downloadBytes(QString path) {
  const std::optional<QString> token = co_await idToken();
  Request request = objectRequest(path, QStringLiteral("alt=media"), token, Kind::Transfer,
                                  QStringLiteral("download"));
  const HttpReply reply = co_await send(std::move(request));
  if (reply.status != 200) throw objectFailure(reply.status, QStringLiteral("download"), path);
  co_return reply.body;
}

QCoro::Task<void> DesktopStorageRest::downloadToFile(QString path, QString targetPath) {
  const std::optional<QString> token = co_await idToken();
  // Opened before any request is sent, so a target that cannot be written fails without touching
  // the network.
  AtomicFile out(targetPath);
  if (!out.open())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(targetPath, out.errorString()));
  Request request = objectRequest(path, QStringLiteral("alt=media"), token, Kind::Transfer,
                                  QStringLiteral("download"));
  AtomicFile* file = &out;
  // A short write returns false, which stops the transfer.
  request.sink = [file](const QByteArray& piece) {
    return file->device().write(piece) == piece.size();
  };
  const HttpReply reply = co_await send(std::move(request));
  if (reply.status != 200) throw objectFailure(reply.status, QStringLiteral("download"), path);
  // Committed only after a 200 reply that passed the length check in send.
  if (!out.commit())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(targetPath, out.errorString()));
  // Marked only once the file is committed at its final path.
  download_mark::markFromInternet(targetPath);
}

QCoro::Task<void> DesktopStorageRest::deleteObject(QString path) {
  const std::optional<QString> token = co_await idToken();
  Request request = objectRequest(path, QString(), token, Kind::Short, QStringLiteral("delete"));
  request.verb = Verb::Delete;
  const HttpReply reply = co_await send(std::move(request));
  // A 404 also counts as success, so deleting an object that is already gone does not fail.
  if (reply.status != 200 && reply.status != 204 && reply.status != 404)
    throw objectFailure(reply.status, QStringLiteral("delete"), path);
}

}  // namespace vexo
