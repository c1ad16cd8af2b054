// The cloud storage plug-in through the app's CloudStorage client, against a
// bucket scripted on the loopback HTTP stand-in: the streamed multipart put
// with its metadata and progress, paged listing, metadata, download URL,
// delete, and the failure codes.
#include <QCborMap>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <thread>

#include "cloud_fixture.h"
#include "services/platform/cloud_auth.h"
#include "services/platform/cloud_storage.h"
#include "standins/identity_standin.h"
#include "standins/storage_standin.h"
#include "support/test_support.h"
#include "utils/platform_exception.h"

using vexo::CloudAuth;
using vexo::CloudStorage;
using vexo::CloudUploadProgress;
using vexo::PlatformException;
using vexo::test::await;
using vexo::test::HttpStandIn;
using vexo::test::IdentityStandIn;
using vexo::test::RecordedRequest;
using vexo::test::ScriptedReply;

namespace {

// The key both servers check; init signs in with the account created in initTestCase.
const QString kApiKey = QStringLiteral("AIzaTestKey-storage-0123456789abcdefghij");
const QString kEmail = QStringLiteral("doctor@example.com");
const QString kPassword = QStringLiteral("correct horse 1");
const QString kBucket = QStringLiteral("vexo-test.appspot.com");
// The object collection of the bucket; an object's name follows it after a slash, percent-encoded.
const QString kObjects = QStringLiteral("/v0/b/vexo-test.appspot.com/o");

template <class T>
PlatformException failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const PlatformException& e) {
    return e;
  }
  return PlatformException(QString(), QString());
}

// Builds the bucket's error body {"error":{"code","message"}} with the same number as the HTTP
// status, for example storageError(404, ...) answers 404.
ScriptedReply storageError(int status, const QString& message) {
  return ScriptedReply::json(
      QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}}}})
          .toJson(QJsonDocument::Compact),
      status);
}

// One multipart/related upload body, taken apart.
struct MultipartUpload {
  QJsonObject metadata;
  QByteArray contentType;
  QByteArray content;
  // Set only after the whole framing has been taken apart; every early return leaves it false.
  bool valid = false;
};

// Parses boundary B from the header, requires the body to open with "--B\r\n" and close with
// "\r\n--B--\r\n", takes the JSON between the first blank line and the next "\r\n--B\r\n", then
// the content after the second part's blank line. With B = "X", the trailer "\r\n--X--\r\n" is 9
// bytes, the prefixed boundary's 3 plus 6.
MultipartUpload parseMultipart(const QString& contentTypeHeader, const QByteArray& body) {
  MultipartUpload upload;
  const QString marker = QStringLiteral("boundary=");
  const int at = contentTypeHeader.indexOf(marker);
  if (!contentTypeHeader.startsWith(QLatin1String("multipart/related")) || at < 0) return upload;
  // Everything after "boundary=" in the header is taken as the boundary.
  const QByteArray boundary = "--" + contentTypeHeader.mid(at + marker.size()).toUtf8();
  if (!body.startsWith(boundary + "\r\n") || !body.endsWith("\r\n" + boundary + "--\r\n"))
    return upload;
  const qsizetype jsonStart = body.indexOf("\r\n\r\n") + 4;
  const qsizetype jsonEnd = body.indexOf("\r\n" + boundary + "\r\n", jsonStart);
  upload.metadata = QJsonDocument::fromJson(body.mid(jsonStart, jsonEnd - jsonStart)).object();
  // Skips the "\r\n" before the separator, the separator itself, and the "\r\n" after it, so 4
  // bytes plus the separator's length.
  const qsizetype partHeaders = jsonEnd + boundary.size() + 4;
  const qsizetype contentStart = body.indexOf("\r\n\r\n", partHeaders) + 4;
  const QByteArray headers = body.mid(partHeaders, contentStart - 4 - partHeaders);
  // The second part's content type is the text after the first colon of its header block, trimmed.
  upload.contentType = headers.mid(headers.indexOf(':') + 1).trimmed();
  upload.content = body.mid(contentStart, body.size() - contentStart - boundary.size() - 6);
  upload.valid = true;
  return upload;
}

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // A fixed seed gives the same bytes for the same size on every call; the range is filled in
  // 32-bit words.
  QRandomGenerator generator(42);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

}  // namespace

class CloudStorageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<IdentityStandIn> identity_;
  std::unique_ptr<HttpStandIn> storage_;
  QTemporaryDir dir_;

  struct StoredObject {
    QJsonObject resource;
    QByteArray md5;
  };
  // Guards objects_ and uploads_, which server handlers write and test code reads.
  std::mutex mutex_;
  QHash<QString, QJsonObject> objects_;  // object resources by name
  QHash<QString, MultipartUpload> uploads_;
  // Atomic because the server's reading thread reads it while the test sets it.
  std::atomic<int> readPauseMs_{0};       // the bucket reads upload bodies this slowly
  std::atomic<bool> holdUploads_{false};  // the bucket stops reading upload bodies

  // The bucket's checks of the "Authorization" header.
  std::optional<ScriptedReply> refuse(const RecordedRequest& request) const {
    const QString auth = request.header(QStringLiteral("authorization"));
    if (!auth.startsWith(QLatin1String("Firebase ")) || !identity_->verifyIdToken(auth.mid(9)))
      return storageError(401, QStringLiteral("Unauthorized"));
    if (QUrl::fromPercentEncoding(request.path.toUtf8()).contains(QLatin1String("forbidden/")) ||
        request.queryValue(QStringLiteral("name")).startsWith(QLatin1String("forbidden/")))
      return storageError(403, QStringLiteral("Permission denied."));
    return std::nullopt;
  }

  QString objectName(const RecordedRequest& request) const {
    // Drops the collection path and the slash after it, then percent-decodes: ".../o/12%2Fblob"
    // gives "12/blob".
    return QUrl::fromPercentEncoding(request.path.mid(kObjects.size() + 1).toUtf8());
  }

  // The whole streamed body is read before authorisation is checked, so even a refused upload
  // sends all its bytes and reports progress. Every 256 KiB read it pauses readPauseMs_: 24 MiB at
  // 10 ms gives 96 pauses, about a second.
  ScriptedReply upload(const RecordedRequest& request, const vexo::test::BodyReader& read) {
    QByteArray body;
    qsizetype sinceSleep = 0;
    const bool complete = read([&](const char* data, size_t size) {
      // UNAVOIDABLE: the stand-in holds the upload while the test asks it to
      while (holdUploads_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      body.append(data, qsizetype(size));
      sinceSleep += qsizetype(size);
      if (readPauseMs_ > 0 && sinceSleep >= 256 * 1024) {
        sinceSleep = 0;
        // UNAVOIDABLE: the stand-in plays a slow reader
        std::this_thread::sleep_for(std::chrono::milliseconds(readPauseMs_.load()));
      }
      return true;
    });
    // The reader returns false when the body ends before its announced length, as with a cancelled
    // upload.
    if (!complete) return storageError(400, QStringLiteral("Incomplete body"));
    if (auto refusal = refuse(request)) return *refusal;
    const MultipartUpload parts =
        parseMultipart(request.header(QStringLiteral("content-type")), body);
    // Also requires the uploadType=multipart query parameter.
    if (!parts.valid || request.queryValue(QStringLiteral("uploadType")) != "multipart")
      return storageError(400, QStringLiteral("Bad upload"));
    const QString name = request.queryValue(QStringLiteral("name"));
    // contentType comes from the metadata part and falls back to the content part's header; size
    // is a decimal string, md5Hash is Base64, and downloadTokens is a comma-separated list.
    const QJsonObject resource{
        {"name", name},
        {"bucket", kBucket},
        {"contentType", parts.metadata.value(QStringLiteral("contentType"))
                            .toString(QString::fromUtf8(parts.contentType))},
        {"size", QString::number(parts.content.size())},
        {"md5Hash",
         QString::fromLatin1(
             QCryptographicHash::hash(parts.content, QCryptographicHash::Md5).toBase64())},
        {"timeCreated", "2026-03-01T10:00:00.000Z"},
        {"updated", "2026-03-01T10:00:00.000Z"},
        {"downloadTokens", "token-a,token-b"},
        {"metadata", parts.metadata.value(QStringLiteral("metadata"))}};
    // The lock is taken only to store the result, after the slow body read.
    std::lock_guard lock(mutex_);
    objects_.insert(name, resource);
    uploads_.insert(name, parts);
    return ScriptedReply::json(QJsonDocument(resource).toJson(QJsonDocument::Compact));
  }

  // Any method on one object: 404 when the name is unknown, DELETE removes it and answers 204 with
  // no body, and any other method returns the stored resource. A second delete of the same name
  // therefore gets 404.
  ScriptedReply object(const RecordedRequest& request) {
    if (auto refusal = refuse(request)) return *refusal;
    const QString name = objectName(request);
    std::lock_guard lock(mutex_);
    if (!objects_.contains(name))
      return storageError(404, QStringLiteral("Not Found.  Could not get object"));
    if (request.method == QLatin1String("DELETE")) {
      objects_.remove(name);
      ScriptedReply gone;
      gone.status = 204;
      return gone;
    }
    return ScriptedReply::json(QJsonDocument(objects_.value(name)).toJson(QJsonDocument::Compact));
  }

  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // An empty path signals a failed write; callers check for it with QVERIFY.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

  void putObject(const QString& name, const QJsonObject& resource) {
    std::lock_guard lock(mutex_);
    objects_.insert(name, resource);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    vexo::test::isolateUserFiles();
    vexo::test::registerCloudPlugins();
    identity_ = std::make_unique<IdentityStandIn>(kApiKey);
    identity_->addAccount(kEmail, kPassword);
    HttpStandIn::Options options;
    // Streamed bodies let the upload route read the body as it arrives, which the progress,
    // slow-reader and hold tests need.
    options.streamedBodies = true;
    storage_ = std::make_unique<HttpStandIn>(options);
    QVERIFY(identity_->isRunning() && storage_->isRunning());
    // A POST on the collection is an upload; any method on a single object goes to object().
    // Listing routes on the collection are added by the listing tests.
    storage_->routeStreaming(QStringLiteral("POST"), kObjects,
                             [this](const RecordedRequest& r, const vexo::test::BodyReader& read) {
                               return upload(r, read);
                             });
    storage_->route(QStringLiteral("*"), kObjects + QStringLiteral("/*"),
                    [this](const RecordedRequest& r) { return object(r); });
    vexo::test::CloudSettings settings;
    settings.apiKey = kApiKey;
    settings.identityOrigin = identity_->origin();
    settings.storageOrigin = storage_->origin();
    settings.storageBucket = kBucket;
    vexo::test::initializeCloudApp(settings);
  }

  void init() {
    // putFileFailures signs out, so each test signs in again if needed before the counters are
    // reset.
    if (!await(CloudAuth::currentUser()))
      await(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
    storage_->clearRequests();
    readPauseMs_ = 0;
    holdUploads_ = false;
  }

  void putFileStreamsWithMetadataAndProgress() {
    const QByteArray content = randomBytes(24 * 1024 * 1024);
    const QString local = writeFile(QStringLiteral("scan.pdf"), content);
    QVERIFY(!local.isEmpty());
    QList<CloudUploadProgress> events;
    QObject context;
    connect(CloudStorage::events(), &vexo::CloudStorageEvents::progress, &context,
            [&events](const CloudUploadProgress& e) { events.append(e); });
    // At 10 ms per 256 KiB, 24 MiB takes about a second on the wire.
    readPauseMs_ = 10;  // about a second on the wire

    QMap<QString, QString> custom;
    custom.insert(QStringLiteral("modifiedTime"), QStringLiteral("2026-03-01T09:59:58.000Z"));
    const QString path = QStringLiteral("12/Jane Doe/reports/scan 1.pdf");
    QElapsedTimer timer;
    timer.start();
    const vexo::CloudStorageObject stored = await(CloudStorage::putFile(
        QStringLiteral("upload-1"), path, local, QStringLiteral("application/pdf"), custom));
    const qint64 elapsed = timer.elapsed();

    // What the bucket received.
    const auto requests = storage_->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest& request = requests.first();
    QCOMPARE(request.method, QStringLiteral("POST"));
    // Slashes and spaces in the name are percent-encoded in the query.
    QVERIFY2(request.query.contains(QLatin1String("name=12%2FJane%20Doe%2Freports%2Fscan%201.pdf")),
             qPrintable(request.query));
    const QString auth = request.header(QStringLiteral("authorization"));
    QVERIFY(auth.startsWith(QLatin1String("Firebase ")));
    QVERIFY(identity_->verifyIdToken(auth.mid(9)));
    MultipartUpload parts;
    {
      std::lock_guard lock(mutex_);
      parts = uploads_.value(path);
    }
    QVERIFY(parts.valid);
    QVERIFY(parts.content == content);
    QCOMPARE(parts.contentType, QByteArray("application/pdf"));
    QCOMPARE(parts.metadata.value("name").toString(), path);
    QCOMPARE(parts.metadata.value("contentType").toString(), QStringLiteral("application/pdf"));
    QCOMPARE(parts.metadata.value("metadata").toObject().value("modifiedTime").toString(),
             custom.value(QStringLiteral("modifiedTime")));

    // What the app got back.
    QCOMPARE(stored.fullPath, path);
    QCOMPARE(stored.name, QStringLiteral("scan 1.pdf"));
    QCOMPARE(stored.bucket, kBucket);
    // The size comes from the bucket's string field, turned into a number.
    QCOMPARE(stored.size, std::optional<qint64>(content.size()));
    QCOMPARE(stored.contentType, QStringLiteral("application/pdf"));
    QCOMPARE(stored.customMetadata, custom);
    QCOMPARE(stored.timeCreated, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));

    // Progress: running from 0, growing, rate-limited, then success at the end.
    QVERIFY(events.size() >= 3);
    QCOMPARE(events.first().state, QStringLiteral("running"));
    QCOMPARE(events.first().bytesTransferred, 0);
    QCOMPARE(events.last().state, QStringLiteral("success"));
    QCOMPARE(events.last().bytesTransferred, content.size());
    int midway = 0;
    for (int i = 0; i < events.size(); ++i) {
      const CloudUploadProgress& e = events.at(i);
      QCOMPARE(e.uploadId, QStringLiteral("upload-1"));
      QCOMPARE(e.path, path);
      QCOMPARE(e.totalBytes, content.size());
      if (i > 0) QVERIFY(e.bytesTransferred >= events.at(i - 1).bytesTransferred);
      if (e.bytesTransferred > 0 && e.bytesTransferred < content.size()) ++midway;
    }
    QVERIFY2(midway >= 1, "no progress between the start and the end");
    // Progress is limited to about one event per 100 ms, plus 3 for the first, last and slack:
    // after 1000 ms at most 13 events.
    QVERIFY2(events.size() <= elapsed / 100 + 3,
             qPrintable(QStringLiteral("%1 events in %2 ms").arg(events.size()).arg(elapsed)));
  }

  void putFileWithoutContentType() {
    const QString local = writeFile(QStringLiteral("blob"), "abc");
    const auto stored = await(CloudStorage::putFile(QStringLiteral("u2"), QStringLiteral("12/blob"),
                                                    local, QString(), {}));
    QCOMPARE(stored.size, std::optional<qint64>(3));
    std::lock_guard lock(mutex_);
    const MultipartUpload parts = uploads_.value(QStringLiteral("12/blob"));
    // Without a content type the content part is sent as application/octet-stream and the metadata
    // has no contentType key.
    QCOMPARE(parts.contentType, QByteArray("application/octet-stream"));
    QVERIFY(!parts.metadata.contains(QStringLiteral("contentType")));
    QCOMPARE(parts.content, QByteArray("abc"));
  }

  void putFileFailures() {
    const QString local = writeFile(QStringLiteral("note.txt"), "hello");
    QList<CloudUploadProgress> events;
    QObject context;
    connect(CloudStorage::events(), &vexo::CloudStorageEvents::progress, &context,
            [&events](const CloudUploadProgress& e) { events.append(e); });

    const PlatformException refused = failureOf(CloudStorage::putFile(
        QStringLiteral("u3"), QStringLiteral("forbidden/note.txt"), local, QString(), {}));
    // The bucket's 403 becomes the code unauthorized, with the status and the bucket's message in
    // the text.
    QCOMPARE(refused.code(), QStringLiteral("unauthorized"));
    QVERIFY2(refused.message().contains(QLatin1String("403")) &&
                 refused.message().contains(QLatin1String("Permission denied.")),
             qPrintable(refused.message()));
    // A failed upload still ends its progress stream with an error event for its own id.
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.last().state, QStringLiteral("error"));
    QCOMPARE(events.last().uploadId, QStringLiteral("u3"));

    storage_->clearRequests();
    const PlatformException missing =
        failureOf(CloudStorage::putFile(QStringLiteral("u4"), QStringLiteral("12/x.txt"),
                                        dir_.filePath("absent.txt"), QString(), {}));
    // A missing local file fails as unknown before any request reaches the bucket.
    QCOMPARE(missing.code(), QStringLiteral("unknown"));
    QCOMPARE(storage_->requests().size(), 0);

    // Signed out: no "Authorization" at all, and the bucket's 401.
    await(CloudAuth::signOut());
    const PlatformException anonymous = failureOf(CloudStorage::putFile(
        QStringLiteral("u5"), QStringLiteral("12/note.txt"), local, QString(), {}));
    QCOMPARE(anonymous.code(), QStringLiteral("unauthenticated"));
    // One request reached the bucket with no Authorization header, and its 401 became
    // unauthenticated.
    QCOMPARE(storage_->requests().size(), 1);
    QVERIFY(!storage_->requests().first().headers.contains(QStringLiteral("authorization")));
  }

  void cancelStopsAnUpload() {
    const QString local = writeFile(QStringLiteral("big.bin"), randomBytes(32 * 1024 * 1024));
    // Holding the bucket's reader keeps the 32 MiB upload in flight until it is cancelled.
    holdUploads_ = true;
    auto upload = CloudStorage::putFile(QStringLiteral("u6"), QStringLiteral("12/big.bin"), local,
                                        QString(), {});
    // Waits until the upload request has reached the bucket, so the cancel hits a running
    // transfer.
    QVERIFY(storage_->waitForRequests(1));
    await(CloudStorage::cancelUpload(QStringLiteral("u6")));
    QCOMPARE(failureOf(std::move(upload)).code(), QStringLiteral("canceled"));
    // Lets the server's read loop continue; init also clears the hold should a check above return
    // early.
    holdUploads_ = false;
  }

  void listAllFollowsEveryPage() {
    // Three pages; the last one's empty token ends the listing.
    storage_->route(QStringLiteral("GET"), kObjects, [this](const RecordedRequest& r) {
      if (auto refusal = refuse(r)) return *refusal;
      const QString token = r.queryValue(QStringLiteral("pageToken"));
      QJsonObject page;
      if (token.isEmpty()) {
        page = {{"prefixes", QJsonArray{"12/Jane Doe/a/"}},
                {"items", QJsonArray{QJsonObject{{"name", "12/Jane Doe/.keep"}},
                                     QJsonObject{{"name", "12/Jane Doe/x.txt"}}}},
                {"nextPageToken", "p+2/="}};
      } else if (token == QLatin1String("p+2/=")) {
        page = {{"items", QJsonArray{QJsonObject{{"name", "12/Jane Doe/y.txt"}}}},
                {"nextPageToken", "p3"}};
      } else {
        page = {{"prefixes", QJsonArray{"12/Jane Doe/b/"}}, {"nextPageToken", ""}};
      }
      return ScriptedReply::json(QJsonDocument(page).toJson(QJsonDocument::Compact));
    });

    // The folder is given with and without a trailing slash; both must produce the same prefix.
    for (const QString& path : {QStringLiteral("12/Jane Doe"), QStringLiteral("12/Jane Doe/")}) {
      storage_->clearRequests();
      const vexo::CloudStorageListing listing = await(CloudStorage::listAll(path));
      QCOMPARE(listing.items,
               (QStringList{"12/Jane Doe/.keep", "12/Jane Doe/x.txt", "12/Jane Doe/y.txt"}));
      // Prefixes come back without their trailing slash.
      QCOMPARE(listing.prefixes, (QStringList{"12/Jane Doe/a", "12/Jane Doe/b"}));
      const auto requests = storage_->requests();
      QCOMPARE(requests.size(), 3);
      QStringList tokens;
      for (const auto& r : requests) {
        QCOMPARE(r.queryValue(QStringLiteral("prefix")), QStringLiteral("12/Jane Doe/"));
        QCOMPARE(r.queryValue(QStringLiteral("delimiter")), QStringLiteral("/"));
        tokens << r.queryValue(QStringLiteral("pageToken"));
      }
      // The first request has no page token; each later one carries the previous page's token.
      QCOMPARE(tokens, (QStringList{QString(), "p+2/=", "p3"}));
    }
  }

  // A service that hands out a fresh page token every time, or more entries
  // than any drive folder holds, ends the listing with a failure.
  void endlessListingsStopAtTheirLimits_data() {
    QTest::addColumn<int>("itemsPerPage");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    QTest::newRow("a fresh page token every time")
        << 1 << 1000 << "The storage listing did not end within 1000 pages.";
    QTest::newRow("too many entries")
        << 40000 << 3 << "The storage listing gave more than 100000 entries.";
  }
  void endlessListingsStopAtTheirLimits() {
    QFETCH(int, itemsPerPage);
    QFETCH(int, requests);
    QFETCH(QString, message);
    // The counter is shared through a pointer, so the copy captured by the route and the check at
    // the end read the same value.
    auto served = std::make_shared<std::atomic<int>>(0);
    storage_->route(QStringLiteral("GET"), kObjects, [=](const RecordedRequest&) {
      // Past the limit a refusal, so that the test ends anyway.
      const int n = ++*served;
      // Two requests past the expected count, the route answers 503.
      if (n > requests + 1) return ScriptedReply::json(R"({"error":"endless"})", 503);
      QByteArray page = "{\"items\":[";
      for (int i = 0; i < itemsPerPage; ++i)
        page += (i ? ",{\"name\":\"12/A/" : "{\"name\":\"12/A/") +
                QByteArray::number(qint64(n) * 100000 + i) + "\"}";
      page += "],\"nextPageToken\":\"p" + QByteArray::number(n) + "\"}";
      return ScriptedReply::json(page);
    });
    const PlatformException failure = failureOf(CloudStorage::listAll(QStringLiteral("12/A")));
    QCOMPARE(failure.message(), message);
    // With one item per page the client stops after 1000 pages; with 40000 per page it stops after
    // the third page (120000 entries, over 100000), two pages giving only 80000. The exact count
    // shows no extra request is made.
    QCOMPARE(int(*served), requests);
  }

  void metadataAndDownloadUrl() {
    const QString path = QStringLiteral("12/Jane Doe/my file.txt");
    putObject(path, {{"name", path},
                     {"bucket", kBucket},
                     {"generation", "1772359200000000"},
                     {"contentType", "text/plain"},
                     {"size", "1234"},
                     {"md5Hash", "XrY7u+Ae7tCTyyK7j1rNww=="},
                     {"timeCreated", "2026-03-01T10:00:00.123Z"},
                     {"updated", "2026-03-02T11:30:00.000Z"},
                     {"downloadTokens", "first-token,second-token"},
                     {"metadata", QJsonObject{{"modifiedTime", "2026-03-01T09:00:00Z"},
                                              {"folderColor", "#FF5722"}}}});
    const vexo::CloudStorageObject meta = await(CloudStorage::getMetadata(path));
    // Slash and space in the object name are encoded as %2F and %20 in the path.
    QCOMPARE(storage_->requests().last().path,
             kObjects + QStringLiteral("/12%2FJane%20Doe%2Fmy%20file.txt"));
    QCOMPARE(meta.name, QStringLiteral("my file.txt"));
    QCOMPARE(meta.fullPath, path);
    QCOMPARE(meta.size, std::optional<qint64>(1234));
    QCOMPARE(meta.contentType, QStringLiteral("text/plain"));
    QCOMPARE(meta.md5Hash, QStringLiteral("XrY7u+Ae7tCTyyK7j1rNww=="));
    // Milliseconds in the timestamp are kept.
    QCOMPARE(meta.timeCreated, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 123), Qt::UTC));
    QCOMPARE(meta.updated, QDateTime(QDate(2026, 3, 2), QTime(11, 30), Qt::UTC));
    QCOMPARE(meta.customMetadata.value(QStringLiteral("folderColor")), QStringLiteral("#FF5722"));
    // Both custom metadata entries come through, and nothing else.
    QCOMPARE(meta.customMetadata.size(), 2);

    // The URL is the storage origin, the encoded object path, alt=media and the first token of the
    // comma-separated list.
    QCOMPARE(await(CloudStorage::getDownloadUrl(path)),
             storage_->origin() + kObjects +
                 QStringLiteral("/12%2FJane%20Doe%2Fmy%20file.txt?alt=media&token=first-token"));

    putObject(QStringLiteral("12/no-token.txt"), {{"name", "12/no-token.txt"}});
    // An object without download tokens cannot give a URL.
    QCOMPARE(failureOf(CloudStorage::getDownloadUrl(QStringLiteral("12/no-token.txt"))).code(),
             QStringLiteral("no-download-url"));
    QCOMPARE(failureOf(CloudStorage::getMetadata(QStringLiteral("12/absent.txt"))).code(),
             QStringLiteral("object-not-found"));
  }

  void deleteObject() {
    putObject(QStringLiteral("12/old.txt"), {{"name", "12/old.txt"}});
    await(CloudStorage::deleteObject(QStringLiteral("12/old.txt")));
    QCOMPARE(storage_->requests().last().method, QStringLiteral("DELETE"));
    const PlatformException again =
        failureOf(CloudStorage::deleteObject(QStringLiteral("12/old.txt")));
    // The second delete meets the bucket's 404: object-not-found, with the status in the message.
    QCOMPARE(again.code(), QStringLiteral("object-not-found"));
    QVERIFY2(again.message().contains(QLatin1String("404")), qPrintable(again.message()));
  }

  // The same operations against the storage stand-in that the drive's tests
  // and the run command use: both sides of the protocol agree.
  void roundTripThroughTheStorageStandIn() {
    vexo::test::StorageStandIn::Options options;
    options.bucket = kBucket;
    options.pageSize = 2;  // listings span pages
    vexo::test::StorageStandIn bucket(options);
    QVERIFY(bucket.isRunning());
    // The bucket accepts only this exact ID token; the same token is used until the end of the
    // test.
    bucket.setRequiredIdToken(await(CloudAuth::idToken()));
    vexo::test::CloudSettings settings;
    settings.apiKey = kApiKey;
    settings.identityOrigin = identity_->origin();
    settings.storageOrigin = bucket.origin();
    settings.storageBucket = kBucket;
    vexo::test::initializeCloudApp(settings);
    // Captured by reference, the guard points the settings back at the scripted bucket and
    // rebuilds the app on every exit path.
    auto restore = qScopeGuard([&] {
      settings.storageOrigin = storage_->origin();
      vexo::test::initializeCloudApp(settings);
    });

    const QByteArray content = randomBytes(3 * 1024 * 1024 + 5);
    const QString local = writeFile(QStringLiteral("voice.m4a"), content);
    QMap<QString, QString> custom;
    custom.insert(QStringLiteral("modifiedTime"), QStringLiteral("2026-03-01T09:59:58.000Z"));
    // The space and the ampersand in the folder name check path and query encoding against a real
    // parser.
    const QString folder = QStringLiteral("12/Jane Doe & Co/notes");
    const QString path = folder + QStringLiteral("/voice 1.m4a");
    const auto stored = await(CloudStorage::putFile(QStringLiteral("rt"), path, local,
                                                    QStringLiteral("audio/mp4"), custom));
    QCOMPARE(stored.fullPath, path);
    QCOMPARE(stored.size, std::optional<qint64>(content.size()));
    QVERIFY(bucket.hasObject(path));
    QCOMPARE(QFile(bucket.objectFile(path)).size(), content.size());
    QCOMPARE(bucket.objectMetadata(path).value("contentType").toString(),
             QStringLiteral("audio/mp4"));

    const auto meta = await(CloudStorage::getMetadata(path));
    QCOMPARE(meta.customMetadata, custom);
    QCOMPARE(meta.contentType, QStringLiteral("audio/mp4"));
    QVERIFY(meta.updated.isValid());

    bucket.putObject(folder + QStringLiteral("/.keep"), QByteArray());
    bucket.putObject(folder + QStringLiteral("/a.txt"), "a");
    bucket.putObject(folder + QStringLiteral("/sub one/b.txt"), "b");
    // A "+" read as a space would turn this prefix into "sub two", so it must survive the round
    // trip as is.
    bucket.putObject(folder + QStringLiteral("/sub+two/c.txt"), "c");
    const auto listing = await(CloudStorage::listAll(folder));
    // Only direct children are items; files in subfolders show up as prefixes instead.
    QCOMPARE(listing.items, (QStringList{folder + "/.keep", folder + "/a.txt", path}));
    QCOMPARE(listing.prefixes, (QStringList{folder + "/sub one", folder + "/sub+two"}));
    // With two entries per page, five entries need at least three list requests.
    QVERIFY(bucket.requestCount(vexo::test::StorageStandIn::kList) >= 3);

    const QString url = await(CloudStorage::getDownloadUrl(path));
    const QString token = bucket.objectMetadata(path).value("downloadTokens").toString();
    QVERIFY(url.startsWith(bucket.origin() + kObjects + QLatin1Char('/')));
    // The URL ends with the token the bucket stored in the object's metadata.
    QVERIFY2(url.endsWith(QStringLiteral("?alt=media&token=") + token), qPrintable(url));

    await(CloudStorage::deleteObject(path));
    QVERIFY(!bucket.hasObject(path));
    QCOMPARE(failureOf(CloudStorage::deleteObject(path)).code(),
             QStringLiteral("object-not-found"));

    // A token the bucket does not take: its 401.
    bucket.setRequiredIdToken(QStringLiteral("someone-else"));
    // The bucket's 401 for a token it does not accept becomes unauthenticated.
    QCOMPARE(failureOf(CloudStorage::listAll(folder)).code(), QStringLiteral("unauthenticated"));
  }

  void unreachableBucket() {
    int closedPort;
    {
      HttpStandIn gone;
      closedPort = gone.port();
    }
    vexo::test::CloudSettings settings;
    settings.apiKey = kApiKey;
    settings.identityOrigin = identity_->origin();
    settings.storageOrigin = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    settings.storageBucket = kBucket;
    vexo::test::initializeCloudApp(settings);
    // Unlike sign-in's network-request-failed, an unreachable bucket fails as
    // retry-limit-exceeded.
    const PlatformException failure = failureOf(CloudStorage::listAll(QStringLiteral("12")));
    settings.storageOrigin = storage_->origin();
    // The scripted bucket is restored before the comparison, so a failed check leaves later tests
    // a working app.
    vexo::test::initializeCloudApp(settings);
    QCOMPARE(failure.code(), QStringLiteral("retry-limit-exceeded"));
  }
};

QTEST_MAIN(CloudStorageTest)
#include "test_cloud_storage.moc"
