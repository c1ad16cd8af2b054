/*
 * Emulates a storage bucket's object API on a local HTTP server. Each object is kept as a data
 * file plus a JSON metadata file in a folder, mirrored by an in-memory map sorted by name. The
 * constructor loads any objects already in the folder, then routes GET, DELETE and PATCH under
 * "/v0/b/" to Impl's get, remove and update, and streams POST bodies to upload. After parsing the
 * path, each handler counts the request and checks scripted failures before anything else. One
 * mutex guards the map, failures, counts and token settings, and the public helpers let a test
 * seed, inspect and clear objects directly.
 */
#include "standins/storage_standin.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <map>
#include <mutex>

namespace vexo::test {
namespace {

// Form-decoding of a query value ("+" is a space).
QString formDecode(QByteArray value) {
  // "+" has to become a space before percent-decoding, so that an encoded "%2B" still comes out as
  // "+": "a+b%2Bc" gives "a b+c".
  value.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// Empty pairs are skipped, and a pair without "=" gets an empty value. A repeated key keeps its
// last value because QMap::insert replaces. For example, "prefix=a%2F&delimiter=%2F&x" gives
// {prefix: "a/", delimiter: "/", x: ""}.
QMap<QString, QString> parseQuery(const QString& query) {
  QMap<QString, QString> values;
  for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const int eq = pair.indexOf(QLatin1Char('='));
    const QByteArray key = (eq < 0 ? pair : pair.left(eq)).toUtf8();
    const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1).toUtf8();
    values.insert(formDecode(key), formDecode(value));
  }
  return values;
}

ScriptedReply jsonReply(int status, const QJsonObject& json) {
  return ScriptedReply::json(QJsonDocument(json).toJson(QJsonDocument::Compact), status);
}

// Builds the body {"error":{"code":status,"message":message}} with the same status on the reply.
ScriptedReply errorReply(int status, const QString& message) {
  QJsonObject error;
  error.insert(QStringLiteral("code"), status);
  error.insert(QStringLiteral("message"), message);
  QJsonObject body;
  body.insert(QStringLiteral("error"), error);
  return jsonReply(status, body);
}

// UTC with milliseconds; used for timeCreated and updated.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

bool nameMatches(const QString& pattern, const QString& name) {
  if (pattern.isEmpty()) return true;
  if (pattern.endsWith(QLatin1Char('*'))) return name.startsWith(pattern.chopped(1));
  return pattern == name;
}

// The parts of a "multipart/related" upload, parsed as the body arrives:
// the JSON metadata part is kept, the data part goes to `out` piece by
// piece, holding back only what may be the closing boundary.
class MultipartReader {
 public:
  // The delimiter is "--" plus the boundary. The reader writes to out but does not own it, so out
  // must stay open while feed and finish run.
  MultipartReader(QByteArray boundary, QFile* out)
      : delimiter_("--" + std::move(boundary)), out_(out) {}

  // Until the whole head (both header blocks and the JSON between them) is buffered, feed returns
  // true and only keeps the bytes. After that, each call writes out everything except a held-back
  // tail.
  bool feed(const char* data, size_t size) {
    buffer_.append(data, qsizetype(size));
    if (state_ == State::Head) {
      // "--B\r\n<headers>\r\n\r\n<json>\r\n--B\r\n<headers>\r\n\r\n"
      const qsizetype firstHeadersEnd = buffer_.indexOf("\r\n\r\n");
      if (firstHeadersEnd < 0) return true;
      // The JSON part ends at the CRLF just before the second delimiter, searched from after the
      // first header block.
      const qsizetype jsonEnd = buffer_.indexOf("\r\n" + delimiter_, firstHeadersEnd + 4);
      if (jsonEnd < 0) return true;
      const qsizetype secondHeadersEnd = buffer_.indexOf("\r\n\r\n", jsonEnd + 2);
      if (secondHeadersEnd < 0) return true;
      // The leading delimiter is only checked once the whole head has arrived. A mismatch marks
      // the reader failed, so finish also returns false.
      if (!buffer_.startsWith(delimiter_)) return fail();
      metadata_ =
          QJsonDocument::fromJson(buffer_.mid(firstHeadersEnd + 4, jsonEnd - firstHeadersEnd - 4))
              .object();
      // This slice starts at the CRLF before the delimiter, so the delimiter line is in it and is
      // ignored. Only a "content-type:" line counts, matched without regard to case, and the last
      // one wins. mid(13) skips the 13 characters of "content-type:".
      const QByteArray dataHeaders = buffer_.mid(jsonEnd, secondHeadersEnd - jsonEnd);
      for (const QByteArray& line : dataHeaders.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-type:"))
          dataContentType_ = QString::fromUtf8(trimmed.mid(13).trimmed());
      }
      // Drops the head so the buffer holds only data bytes from here on.
      buffer_.remove(0, secondHeadersEnd + 4);
      state_ = State::Data;
    }
    // The held-back tail is at least as long as a closing "\r\n" + delimiter + "--\r\n". With
    // boundary "xyz" the delimiter "--xyz" is 5 bytes and hold is 13, so a 100-byte buffer writes
    // 87 bytes and keeps 13.
    const qsizetype hold = delimiter_.size() + 8;
    if (buffer_.size() > hold) {
      const qsizetype n = buffer_.size() - hold;
      if (out_->write(buffer_.constData(), n) != n) return fail();
      buffer_.remove(0, n);
    }
    return true;
  }

  // After the last piece: writes the data up to the closing boundary.
  bool finish() {
    // False when the head never completed or a feed failed.
    if (state_ != State::Data) return false;
    // Searching from the end keeps boundary-like bytes earlier in the buffer from cutting the data
    // short. The data stops at the CRLF before the closing delimiter.
    const qsizetype end = buffer_.lastIndexOf("\r\n" + delimiter_);
    if (end < 0) return false;
    return out_->write(buffer_.constData(), end) == end;
  }

  const QJsonObject& metadata() const { return metadata_; }
  const QString& dataContentType() const { return dataContentType_; }

 private:
  bool fail() {
    state_ = State::Failed;
    return false;
  }
  enum class State { Head, Data, Failed };
  State state_ = State::Head;
  QByteArray delimiter_;
  QFile* out_;
  QByteArray buffer_;
  QJsonObject metadata_;
  QString dataContentType_;
};

}  // namespace

struct StorageStandIn::Impl {
  Options options;
  // Set only when no folder is given; the temporary directory goes away with it.
  std::unique_ptr<QTemporaryDir> scratch;
  QString objectsDir;
  std::unique_ptr<HttpStandIn> http;
  mutable std::mutex mutex;
  std::map<QString, QJsonObject> objects;  // name -> metadata, sorted by name
  // Scripted failures, tried in the order they were added; the first match wins.
  QList<Failure> failures;
  // Requests per operation, incremented whether or not a failure matches.
  QMap<QString, int> counts;
  QString requiredToken;
  // Together with requiredToken, this decides authorisation; when both are empty, every request
  // passes.
  std::function<bool(const QString&)> tokenCheck;

  // File names are the hex SHA-1 of the object name, so names with slashes or any other characters
  // map to flat 40-character files.
  QString key(const QString& name) const {
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
  }
  QString dataPath(const QString& name) const { return objectsDir + QLatin1Char('/') + key(name); }
  QString metaPath(const QString& name) const { return dataPath(name) + QStringLiteral(".json"); }

  // Rebuilds the map from the *.json files. Unreadable files, metadata without a name, and
  // metadata whose data file is missing are all skipped. Upload's "incoming-" files have no .json
  // suffix, so they are never picked up.
  void load() {
    const QFileInfoList entries =
        QDir(objectsDir).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    for (const QFileInfo& entry : entries) {
      QFile file(entry.absoluteFilePath());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QJsonObject meta = QJsonDocument::fromJson(file.readAll()).object();
      const QString name = meta.value(QStringLiteral("name")).toString();
      if (!name.isEmpty() && QFileInfo::exists(dataPath(name))) objects[name] = meta;
    }
  }

  // Under the lock: stores the metadata of an object whose data file is in place.
  void storeMeta(const QString& name, QJsonObject meta) {
    // The checksum cloud storage gives for an object written whole: the
    // MD5 digest of its bytes in base 64.
    if (!meta.contains(QStringLiteral("md5Hash"))) {
      // Computed only when the field is absent, so update and patchObjectMetadata carry the
      // existing hash forward. If the data file cannot be read, the field is left out.
      QFile data(dataPath(name));
      QCryptographicHash md5(QCryptographicHash::Md5);
      if (data.open(QIODevice::ReadOnly) && md5.addData(&data))
        meta.insert(QStringLiteral("md5Hash"), QString::fromLatin1(md5.result().toBase64()));
    }
    // The map changes before the JSON file is written, so a failed write leaves the change in
    // memory only.
    objects[name] = meta;
    QFile file(metaPath(name));
    if (file.open(QIODevice::WriteOnly))
      file.write(QJsonDocument(meta).toJson(QJsonDocument::Compact));
  }

  // generation comes from the current milliseconds and metageneration starts at "1"; numbers are
  // stored as strings. An empty content type becomes "application/octet-stream". downloadTokens is
  // a fresh UUID that get compares against "?token=". Custom metadata is added only when
  // non-empty.
  QJsonObject makeMeta(const QString& name, qint64 size, const QString& contentType,
                       const QJsonObject& custom) const {
    const QString now = nowText();
    QJsonObject meta;
    meta.insert(QStringLiteral("name"), name);
    meta.insert(QStringLiteral("bucket"), options.bucket);
    meta.insert(QStringLiteral("generation"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    meta.insert(QStringLiteral("metageneration"), QStringLiteral("1"));
    meta.insert(QStringLiteral("contentType"),
                contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType);
    meta.insert(QStringLiteral("timeCreated"), now);
    meta.insert(QStringLiteral("updated"), now);
    meta.insert(QStringLiteral("storageClass"), QStringLiteral("STANDARD"));
    meta.insert(QStringLiteral("size"), QString::number(size));
    meta.insert(QStringLiteral("contentEncoding"), QStringLiteral("identity"));
    meta.insert(QStringLiteral("downloadTokens"),
                QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!custom.isEmpty()) meta.insert(QStringLiteral("metadata"), custom);
    return meta;
  }

  // The scripted failure for this request, if any (used up when counted).
  std::optional<Failure> failureFor(const QString& operation, const QString& name) {
    // The count goes up before matching, so a request answered by a scripted failure is still
    // counted. An operation of "*" matches any request. times 0 means the failure is used up and
    // skipped, a negative value never runs out, and a positive one is decremented. For example,
    // times 2 fails two matching requests and then stays at 0.
    std::lock_guard lock(mutex);
    counts[operation] += 1;
    for (Failure& failure : failures) {
      if (failure.operation != QLatin1String("*") && failure.operation != operation) continue;
      if (!nameMatches(failure.name, name)) continue;
      if (failure.times == 0) continue;
      if (failure.times > 0) --failure.times;
      return failure;
    }
    return std::nullopt;
  }

  // Only status, body, delay and stall carry over; the body-shaping fields are used by get
  // instead.
  static ScriptedReply failureReply(const Failure& failure) {
    ScriptedReply reply;
    reply.status = failure.status;
    reply.body = failure.body;
    reply.delayMs = failure.delayMs;
    reply.stall = failure.stall;
    return reply;
  }

  // The settings are copied under the lock and the check runs outside it. Because std::mutex is
  // not recursive, a check that calls locked members would otherwise deadlock. The header must
  // start with "Firebase " (9 characters, hence mid(9)). The token must then equal any required
  // token and pass any check.
  bool authorised(const RecordedRequest& request) const {
    std::function<bool(const QString&)> check;
    QString required;
    {
      std::lock_guard lock(mutex);
      check = tokenCheck;
      required = requiredToken;
    }
    if (required.isEmpty() && !check) return true;
    const QString header = request.header(QStringLiteral("authorization"));
    if (!header.startsWith(QLatin1String("Firebase "))) return false;
    const QString token = header.mid(9);
    if (!required.isEmpty() && token != required) return false;
    return !check || check(token);
  }

  // "/v0/b/<bucket>/o[/<object>]": the object name, or none for the listing.
  // False when the path is not of this bucket.
  bool parsePath(const QString& path, std::optional<QString>* object) const {
    const QString base = QStringLiteral("/v0/b/") + options.bucket + QStringLiteral("/o");
    if (path == base) {
      object->reset();
      return true;
    }
    // Requiring the "/" keeps "/v0/b/b/other" out. With bucket "b", "/v0/b/b/o/a%2Fb.txt" gives
    // the object "a/b.txt".
    if (!path.startsWith(base + QLatin1Char('/'))) return false;
    *object =
        QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(base.size() + 1).toUtf8()));
    return true;
  }

  ScriptedReply list(const RecordedRequest& request) {
    const QMap<QString, QString> query = parseQuery(request.query);
    const QString prefix = query.value(QStringLiteral("prefix"));
    // For a listing, the failure name is matched against the prefix.
    if (auto failure = failureFor(QString::fromLatin1(kList), prefix))
      return failureReply(*failure);
    if (!authorised(request)) return errorReply(401, QStringLiteral("Permission denied."));
    const QString delimiter = query.value(QStringLiteral("delimiter"));
    // The page token is the base64 of the last entry of the previous page; an empty token starts
    // from the beginning.
    const QString after = QString::fromUtf8(
        QByteArray::fromBase64(query.value(QStringLiteral("pageToken")).toLatin1()));
    int pageSize = options.pageSize;
    if (query.contains(QStringLiteral("maxResults")))
      pageSize = std::max(1, query.value(QStringLiteral("maxResults")).toInt());

    // Entries in name order: objects directly at the level, and the
    // sub-folders as "<prefix><name>/".
    std::map<QString, bool> entries;  // key -> is a folder
    {
      std::lock_guard lock(mutex);
      for (const auto& [name, meta] : objects) {
        if (!name.startsWith(prefix)) continue;
        const QString rest = name.mid(prefix.size());
        // With delimiter "/" and prefix "a/", the names "a/x", "a/d/y" and "a/d/z" give the object
        // "a/x" and the single folder "a/d/".
        const int cut = delimiter.isEmpty() ? -1 : int(rest.indexOf(delimiter));
        if (cut >= 0)
          entries[prefix + rest.left(cut + delimiter.size())] = true;
        else
          entries[name] = false;
      }
    }
    QJsonArray items;
    QJsonArray prefixes;
    int taken = 0;
    QString last;
    bool more = false;
    for (const auto& [entry, isFolder] : entries) {
      // Skips everything up to and including the token's entry.
      if (!after.isEmpty() && entry <= after) continue;
      // The loop stops only on finding one entry past a full page, so nextPageToken appears only
      // when more remain. Three entries with pageSize 2 give a first page of two with a token,
      // then a page of one without.
      if (taken == pageSize) {
        more = true;
        break;
      }
      if (isFolder) {
        prefixes.append(entry);
      } else {
        QJsonObject item;
        item.insert(QStringLiteral("name"), entry);
        item.insert(QStringLiteral("bucket"), options.bucket);
        items.append(item);
      }
      last = entry;
      ++taken;
    }
    QJsonObject body;
    body.insert(QStringLiteral("prefixes"), prefixes);
    body.insert(QStringLiteral("items"), items);
    if (more)
      body.insert(QStringLiteral("nextPageToken"), QString::fromLatin1(last.toUtf8().toBase64()));
    return jsonReply(200, body);
  }

  ScriptedReply get(const RecordedRequest& request) {
    std::optional<QString> object;
    if (!parsePath(request.path, &object)) return errorReply(404, QStringLiteral("Not found."));
    // A GET on the bucket's "/o" itself is a listing.
    if (!object) return list(request);
    const QMap<QString, QString> query = parseQuery(request.query);
    const bool media = query.value(QStringLiteral("alt")) == QLatin1String("media");
    // alt=media is a download and is counted apart from metadata reads.
    const QString operation = QString::fromLatin1(media ? kDownload : kMetadata);
    const std::optional<Failure> failure = failureFor(operation, *object);
    // A body-shaping failure does not end the request. Its fields are applied to the successful
    // download below, and a metadata read ignores it.
    if (failure && !failure->shapesBody()) return failureReply(*failure);
    QJsonObject meta;
    {
      std::lock_guard lock(mutex);
      const auto it = objects.find(*object);
      // The missing-object check comes before authorisation, so an unauthorised request for an
      // absent object gets 404.
      if (it == objects.end()) return errorReply(404, QStringLiteral("Not Found."));
      meta = it->second;
    }
    if (!media) {
      if (!authorised(request)) return errorReply(401, QStringLiteral("Permission denied."));
      return jsonReply(200, meta);
    }
    // A token query parameter replaces header authorisation. It must be one of the comma-separated
    // downloadTokens, or the reply is 403.
    if (query.contains(QStringLiteral("token"))) {
      const QStringList tokens =
          meta.value(QStringLiteral("downloadTokens")).toString().split(QLatin1Char(','));
      if (!tokens.contains(query.value(QStringLiteral("token"))))
        return errorReply(403, QStringLiteral("Permission denied."));
    } else if (!authorised(request)) {
      return errorReply(401, QStringLiteral("Permission denied."));
    }
    ScriptedReply reply;
    reply.status = 200;
    reply.contentType = meta.value(QStringLiteral("contentType")).toString().toUtf8();
    // The body is served from the data file rather than held in memory.
    reply.bodyFile = dataPath(*object);
    if (failure) {
      reply.truncateAfter = failure->truncateAfter;
      reply.delayMs = failure->delayMs;
      reply.chunked = failure->chunked;
      reply.chunkBytes = failure->chunkBytes;
      reply.chunkIntervalMs = failure->chunkIntervalMs;
      reply.stallAfter = failure->stallAfter;
    }
    return reply;
  }

  // The map entry and both files are removed under the lock; an absent object gives 404 after the
  // failure and auth checks.
  ScriptedReply remove(const RecordedRequest& request) {
    std::optional<QString> object;
    if (!parsePath(request.path, &object) || !object)
      return errorReply(404, QStringLiteral("Not found."));
    if (auto failure = failureFor(QString::fromLatin1(kDelete), *object))
      return failureReply(*failure);
    if (!authorised(request)) return errorReply(401, QStringLiteral("Permission denied."));
    std::lock_guard lock(mutex);
    if (objects.erase(*object) == 0) return errorReply(404, QStringLiteral("Not Found."));
    QFile::remove(dataPath(*object));
    QFile::remove(metaPath(*object));
    ScriptedReply reply;
    reply.status = options.deleteStatus;
    // The status comes from options; 204 gets an empty body and any other status gets "{}".
    reply.body = options.deleteStatus == 204 ? QByteArray() : QByteArray("{}");
    return reply;
  }

  // Only contentType and the custom "metadata" object are taken from the body. In the custom
  // object, null values remove keys and other values set them. An unparseable body reads as empty,
  // so only updated and metageneration change.
  ScriptedReply update(const RecordedRequest& request) {
    std::optional<QString> object;
    if (!parsePath(request.path, &object) || !object)
      return errorReply(404, QStringLiteral("Not found."));
    if (auto failure = failureFor(QString::fromLatin1(kUpdate), *object))
      return failureReply(*failure);
    if (!authorised(request)) return errorReply(401, QStringLiteral("Permission denied."));
    const QJsonObject changes = QJsonDocument::fromJson(request.body).object();
    std::lock_guard lock(mutex);
    const auto it = objects.find(*object);
    if (it == objects.end()) return errorReply(404, QStringLiteral("Not Found."));
    QJsonObject meta = it->second;
    if (changes.contains(QStringLiteral("contentType")))
      meta.insert(QStringLiteral("contentType"), changes.value(QStringLiteral("contentType")));
    if (changes.value(QStringLiteral("metadata")).isObject()) {
      QJsonObject custom = meta.value(QStringLiteral("metadata")).toObject();
      const QJsonObject given = changes.value(QStringLiteral("metadata")).toObject();
      for (auto g = given.begin(); g != given.end(); ++g) {
        if (g.value().isNull())
          custom.remove(g.key());
        else
          custom.insert(g.key(), g.value());
      }
      meta.insert(QStringLiteral("metadata"), custom);
    }
    meta.insert(QStringLiteral("updated"), nowText());
    // Bumps the string counter, for example "1" to "2".
    meta.insert(
        QStringLiteral("metageneration"),
        QString::number(meta.value(QStringLiteral("metageneration")).toString().toInt() + 1));
    storeMeta(*object, meta);
    return jsonReply(200, meta);
  }

  ScriptedReply upload(const RecordedRequest& request, const BodyReader& read) {
    // Reads and throws away the rest of the body; every early return calls it before reading
    // anything else.
    auto drain = [&read] { read([](const char*, size_t) { return true; }); };
    std::optional<QString> object;
    // Uploads go only to the listing path; a POST to an object path is 404.
    if (!parsePath(request.path, &object) || object) {
      drain();
      return errorReply(404, QStringLiteral("Not found."));
    }
    const QMap<QString, QString> query = parseQuery(request.query);
    // The name starts from the query; a "name" in multipart metadata overrides it.
    QString name = query.value(QStringLiteral("name"));
    if (auto failure = failureFor(QString::fromLatin1(kUpload), name)) {
      drain();
      return failureReply(*failure);
    }
    if (!authorised(request)) {
      drain();
      return errorReply(401, QStringLiteral("Permission denied."));
    }
    const QString contentTypeHeader = request.header(QStringLiteral("content-type"));
    const bool multipart =
        query.value(QStringLiteral("uploadType")) == QLatin1String("multipart") ||
        request.header(QStringLiteral("x-goog-upload-protocol")) == QLatin1String("multipart") ||
        contentTypeHeader.startsWith(QLatin1String("multipart/related"));

    // The body goes to a file beside the objects, then into place.
    const QString incoming =
        objectsDir + QStringLiteral("/incoming-") + QUuid::createUuid().toString(QUuid::Id128);
    // The incoming file sits in the objects folder so the later rename stays on one file system.
    // Its name has no .json suffix, so load ignores it.
    QFile out(incoming);
    if (!out.open(QIODevice::WriteOnly)) {
      drain();
      return errorReply(500, QStringLiteral("Cannot store the object."));
    }
    QString contentType = contentTypeHeader;
    QJsonObject custom;
    bool ok = true;
    if (multipart) {
      // "multipart/related; boundary=\"abc\"; x=y" gives "\"abc\"", then "abc" once the quotes are
      // stripped.
      QString boundary =
          contentTypeHeader.section(QStringLiteral("boundary="), 1).section(QLatin1Char(';'), 0, 0);
      if (boundary.startsWith(QLatin1Char('"'))) boundary = boundary.mid(1).chopped(1);
      MultipartReader reader(boundary.toUtf8(), &out);
      // finish runs only if every read succeeded.
      ok = read([&reader](const char* data, size_t size) { return reader.feed(data, size); }) &&
           reader.finish();
      const QJsonObject meta = reader.metadata();
      if (meta.contains(QStringLiteral("name")))
        name = meta.value(QStringLiteral("name")).toString();
      // For multipart, the content type comes from the JSON metadata, else from the data part's
      // header, never from the request header.
      contentType = meta.value(QStringLiteral("contentType")).toString(reader.dataContentType());
      custom = meta.value(QStringLiteral("metadata")).toObject();
    } else {
      ok = read([&out](const char* data, size_t size) {
        return out.write(data, qint64(size)) == qint64(size);
      });
    }
    // Taken before close, after every byte has been written.
    const qint64 size = out.size();
    out.close();
    if (!ok || name.isEmpty()) {
      QFile::remove(incoming);
      return errorReply(400, ok ? QStringLiteral("Missing object name.")
                                : QStringLiteral("Malformed or incomplete body."));
    }
    std::lock_guard lock(mutex);
    // QFile::rename does not overwrite an existing file, so the old data must go first.
    QFile::remove(dataPath(name));
    if (!QFile::rename(incoming, dataPath(name))) {
      QFile::remove(incoming);
      return errorReply(500, QStringLiteral("Cannot store the object."));
    }
    // A re-upload gets new metadata: a new generation, metageneration 1, a new download token, and
    // the custom metadata replaced.
    const QJsonObject meta = makeMeta(name, size, contentType, custom);
    storeMeta(name, meta);
    return jsonReply(200, meta);
  }
};

StorageStandIn::StorageStandIn() : StorageStandIn(Options()) {}

// With no folder given, a temporary directory is used. load runs before the routes are added, so
// objects already on disk are visible to the first request.
StorageStandIn::StorageStandIn(const Options& options) : d(std::make_unique<Impl>()) {
  d->options = options;
  QString folder = options.folder;
  if (folder.isEmpty()) {
    d->scratch = std::make_unique<QTemporaryDir>();
    folder = d->scratch->path();
  }
  d->objectsDir = folder + QStringLiteral("/objects");
  QDir().mkpath(d->objectsDir);
  d->load();

  HttpStandIn::Options http;
  http.port = options.port;
  // Lets POST bodies reach upload piece by piece through a BodyReader.
  http.streamedBodies = true;
  d->http = std::make_unique<HttpStandIn>(http);
  // The handlers capture a raw Impl pointer, valid as long as d lives; the destructor stops the
  // server first.
  Impl* impl = d.get();
  d->http->route(QStringLiteral("GET"), QStringLiteral("/v0/b/*"),
                 [impl](const RecordedRequest& r) { return impl->get(r); });
  d->http->route(QStringLiteral("DELETE"), QStringLiteral("/v0/b/*"),
                 [impl](const RecordedRequest& r) { return impl->remove(r); });
  d->http->route(QStringLiteral("PATCH"), QStringLiteral("/v0/b/*"),
                 [impl](const RecordedRequest& r) { return impl->update(r); });
  d->http->routeStreaming(
      QStringLiteral("POST"), QStringLiteral("/v0/b/*"),
      [impl](const RecordedRequest& r, const BodyReader& read) { return impl->upload(r, read); });
}

// Stops the server before Impl's other members are destroyed, so no handler runs against a
// destroyed map.
StorageStandIn::~StorageStandIn() { d->http.reset(); }

bool StorageStandIn::isRunning() const { return d->http->isRunning(); }
int StorageStandIn::port() const { return d->http->port(); }
QString StorageStandIn::origin() const { return d->http->origin(); }
QString StorageStandIn::bucket() const { return d->options.bucket; }
// The parent of the objects folder: the given folder or the temporary path.
QString StorageStandIn::folder() const { return QFileInfo(d->objectsDir).path(); }
HttpStandIn& StorageStandIn::http() { return *d->http; }

// Applies to later requests; an empty token drops the requirement.
void StorageStandIn::setRequiredIdToken(const QString& token) {
  std::lock_guard lock(d->mutex);
  d->requiredToken = token;
}

void StorageStandIn::setIdTokenCheck(std::function<bool(const QString&)> check) {
  std::lock_guard lock(d->mutex);
  d->tokenCheck = std::move(check);
}

// Added after existing failures, so an earlier failure matching the same request wins.
void StorageStandIn::addFailure(const Failure& failure) {
  std::lock_guard lock(d->mutex);
  d->failures.append(failure);
}

void StorageStandIn::clearFailures() {
  std::lock_guard lock(d->mutex);
  d->failures.clear();
}

// Zero for an operation never seen.
int StorageStandIn::requestCount(const QString& operation) const {
  std::lock_guard lock(d->mutex);
  return d->counts.value(operation);
}

void StorageStandIn::resetCounts() {
  std::lock_guard lock(d->mutex);
  d->counts.clear();
}

// Seeds an object directly, with no failure, authorisation or count checks; the size is taken from
// bytes.
void StorageStandIn::putObject(const QString& name, const QByteArray& bytes,
                               const QString& contentType,
                               const QMap<QString, QString>& customMetadata) {
  QJsonObject custom;
  for (auto it = customMetadata.cbegin(); it != customMetadata.cend(); ++it)
    custom.insert(it.key(), it.value());
  std::lock_guard lock(d->mutex);
  QFile file(d->dataPath(name));
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  file.close();
  d->storeMeta(name, d->makeMeta(name, bytes.size(), contentType, custom));
}

void StorageStandIn::putObjectFile(const QString& name, const QString& localPath,
                                   const QString& contentType,
                                   const QMap<QString, QString>& customMetadata) {
  QJsonObject custom;
  for (auto it = customMetadata.cbegin(); it != customMetadata.cend(); ++it)
    custom.insert(it.key(), it.value());
  std::lock_guard lock(d->mutex);
  // QFile::copy does not overwrite an existing file, so the old data is removed first.
  QFile::remove(d->dataPath(name));
  QFile::copy(localPath, d->dataPath(name));
  d->storeMeta(name, d->makeMeta(name, QFileInfo(localPath).size(), contentType, custom));
}

bool StorageStandIn::hasObject(const QString& name) const {
  std::lock_guard lock(d->mutex);
  return d->objects.count(name) != 0;
}

// Reads the file without the lock; returns empty when the file cannot be opened.
QByteArray StorageStandIn::objectBytes(const QString& name) const {
  QFile file(objectFile(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// The path is returned whether or not such an object is stored.
QString StorageStandIn::objectFile(const QString& name) const { return d->dataPath(name); }

QJsonObject StorageStandIn::objectMetadata(const QString& name) const {
  std::lock_guard lock(d->mutex);
  const auto it = d->objects.find(name);
  // An empty object when the name is not stored.
  return it == d->objects.end() ? QJsonObject() : it->second;
}

// Each field replaces the top-level key whole, unlike update's merge of custom metadata; updated
// and metageneration are left alone. An unknown name is ignored.
void StorageStandIn::patchObjectMetadata(const QString& name, const QJsonObject& fields) {
  std::lock_guard lock(d->mutex);
  const auto it = d->objects.find(name);
  if (it == d->objects.end()) return;
  QJsonObject meta = it->second;
  for (auto f = fields.begin(); f != fields.end(); ++f) meta.insert(f.key(), f.value());
  d->storeMeta(name, meta);
}

QStringList StorageStandIn::objectNames() const {
  std::lock_guard lock(d->mutex);
  QStringList names;
  // Name order, from the std::map.
  for (const auto& entry : d->objects) names.append(entry.first);
  return names;
}

void StorageStandIn::removeObject(const QString& name) {
  std::lock_guard lock(d->mutex);
  d->objects.erase(name);
  QFile::remove(d->dataPath(name));
  QFile::remove(d->metaPath(name));
}

void StorageStandIn::clear() {
  // Works on a snapshot of the names and locks once per object, so objects added meanwhile may
  // remain.
  for (const QString& name : objectNames()) removeObject(name);
}

}  // namespace vexo::test
