// The cloud storage REST client against the storage stand-in.
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <atomic>

#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "utils/app_settings.h"

using namespace vexo;
using namespace std::chrono_literals;

namespace {

// Awaits the task and gives the text of the Exception it throws, or an empty string when it
// completes. Other exception types pass through.
QString failureOf(QCoro::Task<void>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.toString();
  }
  return QString();
}

template <class T>
QString failureOf(QCoro::Task<T>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.toString();
  }
  return QString();
}

// Whole file, or empty when it cannot be opened; a missing target therefore reads as empty.
QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// `size` bytes that differ from block to block, so that a piece that is
// lost, repeated or out of place shows.
QByteArray patterned(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // Byte i is (block * 31 + i) mod 256, with block = i / 4096. Byte 0 is 0, but byte 4096 is 31,
  // so a block that is shifted, dropped or repeated does not match.
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i / 4096 * 31 + i) & 0xFF);
  return bytes;
}

// Where a download lands: in memory or in a file.
enum class Target { Bytes, File };

// Runs one download into memory or into `file` and puts the result in *out. For a file it is read
// back from disk. Returns the failure text, empty on success; on failure *out is left as it was.
QString download(Target target, const QString& name, const QString& file, QByteArray* out) {
  try {
    if (target == Target::Bytes) {
      *out = test::await(DesktopStorageRest::downloadBytes(name));
    } else {
      test::await(DesktopStorageRest::downloadToFile(name, file));
      *out = readAll(file);
    }
  } catch (const Exception& e) {
    return e.toString();
  }
  return QString();
}

}  // namespace

class StorageRestTest : public QObject {
  Q_OBJECT

 private:
  // Fresh per test; its storage server is the default target.
  std::unique_ptr<test::DriveFixture> fx;
  // Servers of a single test, stopped after it.
  std::unique_ptr<test::HttpStandIn> scripted;
  std::unique_ptr<test::StorageStandIn> other;

  // A plain scripted server in place of the stand-in.
  test::HttpStandIn& useServer() {
    // Points the client at a scripted server by setting the origin and reloading the settings. The
    // bucket is unchanged, so request paths still use the fixture's bucket.
    scripted = std::make_unique<test::HttpStandIn>();
    qputenv("VEXO_STORAGE_ORIGIN", scripted->origin().toUtf8());
    AppSettings::instance().reload();
    return *scripted;
  }
  // Another storage stand-in in place of the fixture's.
  test::StorageStandIn& useStandIn(const test::StorageStandIn::Options& options) {
    // Same as useServer, but with the bucket also taken from the new server.
    other = std::make_unique<test::StorageStandIn>(options);
    qputenv("VEXO_STORAGE_ORIGIN", other->origin().toUtf8());
    qputenv("VEXO_STORAGE_BUCKET", other->bucket().toUtf8());
    AppSettings::instance().reload();
    return *other;
  }

 private slots:
  void init() {
    fx = std::make_unique<test::DriveFixture>();
    // Restores normal timeouts, since some tests shorten them.
    DesktopStorageRest::setTimeouts(30s, 300s);
  }
  void cleanup() {
    // Restores the listing limits one test lowers, then closes connections before the servers they
    // use are destroyed.
    DesktopStorageRest::setListingLimits(1000, 100000);
    test::DriveFixture::dropConnections();
    scripted.reset();
    other.reset();
    fx.reset();
  }

  void listingJoinsPagesAndStripsFolderSlashes() {
    test::StorageStandIn::Options options;
    // Two entries per page: five entries take three list requests.
    options.pageSize = 2;
    test::StorageStandIn& paged = useStandIn(options);
    for (const char* name : {"12/a.txt", "12/b.txt", "12/c.txt", "12/Ann/.keep", "12/Bob/x.pdf"})
      paged.putObject(QString::fromLatin1(name), "x");
    const StorageListResult result = test::await(DesktopStorageRest::list(QStringLiteral("12")));
    // Sub-folders come back without their trailing slash, separately from the objects.
    QCOMPARE(result.prefixes, QStringList({"12/Ann", "12/Bob"}));
    QCOMPARE(result.items, QStringList({"12/a.txt", "12/b.txt", "12/c.txt"}));
    QCOMPARE(paged.requestCount("list"), 3);
    // With and without the trailing "/": the same requests.
    paged.http().clearRequests();
    test::await(DesktopStorageRest::list(QStringLiteral("12/")));
    const auto requests = paged.http().requests();
    // "12" gets the slash added, so both forms send prefix "12/". Only the page token differs on
    // later pages.
    QCOMPARE(requests.first().query, QStringLiteral("prefix=12%2F&delimiter=%2F"));
    QVERIFY(requests.at(1).query.contains(QStringLiteral("&pageToken=")));
  }

  void listingOfTheTopSendsAnEmptyPrefix() {
    fx->storage.putObject(QStringLiteral("12/.keep"), QByteArray());
    const StorageListResult result = test::await(DesktopStorageRest::list(QString()));
    QCOMPARE(result.prefixes, QStringList({"12"}));
    // An empty folder is sent as an empty prefix, not as "/".
    QCOMPARE(fx->storage.http().requests().last().query, QStringLiteral("prefix=&delimiter=%2F"));
  }

  void emptyPageTokenEndsTheListing() {
    test::HttpStandIn& server = useServer();
    server.script("GET", "/v0/b/" + fx->storage.bucket() + "/o",
                  test::ScriptedReply::json(
                      R"({"items":[{"name":"12/a"}],"prefixes":["12/b/"],"nextPageToken":""})"));
    const StorageListResult result = test::await(DesktopStorageRest::list(QStringLiteral("12")));
    QCOMPARE(result.items, QStringList({"12/a"}));
    QCOMPARE(result.prefixes, QStringList({"12/b"}));
    QCOMPARE(server.requests().size(), 1);
  }

  // Names with characters that mean something in a URL reach the service intact.
  void namesAreEncoded_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("space and slash") << "12/Ann Lee/scan 1.pdf";
    QTest::newRow("plus and ampersand") << "12/a+b & c/x.txt";
    QTest::newRow("non-ASCII") << "12/Jürgen/ü.txt";
    QTest::newRow("kept marks") << "12/(a)!*'~/x.txt";
  }
  void namesAreEncoded() {
    QFETCH(QString, name);
    test::await(DesktopStorageRest::uploadBytes(name, "hello", QStringLiteral("text/plain")));
    QVERIFY(fx->storage.hasObject(name));
    // The name without its last part, for example "12/Ann Lee" for "12/Ann Lee/scan 1.pdf".
    const QString folder = name.section('/', 0, -2);
    // Listing the parent must return the name exactly as it was uploaded.
    const StorageListResult level = test::await(DesktopStorageRest::list(folder));
    QCOMPARE(level.items, QStringList({name}));
    QCOMPARE(test::await(DesktopStorageRest::downloadBytes(name)), QByteArray("hello"));
    test::await(DesktopStorageRest::deleteObject(name));
    QVERIFY(!fx->storage.hasObject(name));
  }

  void objectUrlEncodesAsOneComponent() {
    const QString url = DesktopStorageRest::objectUrl(QStringLiteral("12/a b/ü!*'().pdf"));
    // The whole name is one path segment: slashes become %2F, the space %20 and ü its UTF-8 bytes,
    // while !*'() stay as they are.
    QVERIFY2(url.endsWith(QStringLiteral("/o/12%2Fa%20b%2F%C3%BC!*'().pdf")), qPrintable(url));
    fx->storage.putObject(QStringLiteral("12/a b/x.pdf"), "x");
    test::await(DesktopStorageRest::metadata(QStringLiteral("12/a b/x.pdf")));
    // Requests use the same encoding as objectUrl.
    QCOMPARE(fx->storage.http().requests().last().path,
             "/v0/b/" + fx->storage.bucket() + "/o/12%2Fa%20b%2Fx.pdf");
  }

  void metadataIsRead() {
    test::HttpStandIn& server = useServer();
    const QString base = "/v0/b/" + fx->storage.bucket() + "/o/";
    server.script(
        "GET", base + "a",
        test::ScriptedReply::json(
            R"({"size":"123","updated":"2024-01-15T10:30:00.123Z","contentType":"application/pdf","downloadTokens":"t1,t2"})"));
    // Values that cannot be parsed, and fields that are missing, leave every field empty.
    server.script("GET", base + "b",
                  test::ScriptedReply::json(R"({"size":"x","updated":"yesterday"})"));
    const StorageObjectMetadata a = test::await(DesktopStorageRest::metadata(QStringLiteral("a")));
    QCOMPARE(a.size, std::optional<qint64>(123));
    // The timestamp keeps its milliseconds and is read as UTC.
    QCOMPARE(a.updated->toUTC(), QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0, 123), Qt::UTC));
    QCOMPARE(a.contentType, std::optional<QString>(QStringLiteral("application/pdf")));
    // The URL uses the first of the comma-separated tokens.
    QVERIFY(a.downloadUrl->endsWith(QStringLiteral("/o/a?alt=media&token=t1")));
    const StorageObjectMetadata b = test::await(DesktopStorageRest::metadata(QStringLiteral("b")));
    QVERIFY(!b.size && !b.updated && !b.contentType && !b.downloadUrl);
  }

  void statusesAndFailureTexts() {
    fx->storage.putObject(QStringLiteral("12/x"), "x");
    // A delete of something already gone succeeds.
    test::await(DesktopStorageRest::deleteObject(QStringLiteral("12/x")));
    // The second delete finds nothing and still succeeds.
    test::await(DesktopStorageRest::deleteObject(QStringLiteral("12/x")));
    test::StorageStandIn::Failure refused;
    refused.status = 403;
    refused.body = R"({"error":"denied"})";
    // The refusal answers every call that follows, not just the next one.
    fx->storage.addFailure(refused);
    QCOMPARE(failureOf(DesktopStorageRest::deleteObject(QStringLiteral("12/x"))),
             QStringLiteral("Exception: Storage delete HTTP 403 for \"12/x\""));
    // List and upload failures carry the reply body; delete, metadata and download failures do
    // not. A listing shows its folder with the trailing slash.
    QCOMPARE(
        failureOf(DesktopStorageRest::list(QStringLiteral("12"))),
        QStringLiteral("Exception: Storage list HTTP 403 for \"12/\": {\"error\":\"denied\"}"));
    QCOMPARE(failureOf(DesktopStorageRest::metadata(QStringLiteral("12/y"))),
             QStringLiteral("Exception: Storage metadata HTTP 403 for \"12/y\""));
    QCOMPARE(failureOf(DesktopStorageRest::downloadBytes(QStringLiteral("12/y"))),
             QStringLiteral("Exception: Storage download HTTP 403 for \"12/y\""));
    QCOMPARE(
        failureOf(DesktopStorageRest::uploadBytes(QStringLiteral("12/y"), "y", std::nullopt)),
        QStringLiteral("Exception: Storage upload HTTP 403 for \"12/y\": {\"error\":\"denied\"}"));
  }

  void deleteAnswering200Succeeds() {
    test::StorageStandIn::Options options;
    // 200 is accepted as well as the server's usual answer to a delete.
    options.deleteStatus = 200;
    test::StorageStandIn& standIn = useStandIn(options);
    standIn.putObject(QStringLiteral("12/x"), "x");
    test::await(DesktopStorageRest::deleteObject(QStringLiteral("12/x")));
    QVERIFY(!standIn.hasObject(QStringLiteral("12/x")));
  }

  void uploadsCarryTypeAndToken() {
    const std::optional<QString> url = test::await(
        DesktopStorageRest::uploadBytes(QStringLiteral("12/a.bin"), "abc", std::nullopt));
    const test::RecordedRequest upload = fx->storage.http().requests().last();
    // With no content type given, the upload is sent as application/octet-stream.
    QCOMPARE(upload.header("content-type"), QStringLiteral("application/octet-stream"));
    QCOMPARE(upload.header("authorization"), QStringLiteral("Firebase id-token-1"));
    // The upload is a single media request, with the object name encoded in the query.
    QCOMPARE(upload.query, QStringLiteral("uploadType=media&name=12%2Fa.bin"));
    const QString token =
        fx->storage.objectMetadata(QStringLiteral("12/a.bin")).value("downloadTokens").toString();
    // The returned URL is the object's URL plus the download token the server stored.
    QCOMPARE(url, std::optional<QString>(DesktopStorageRest::objectUrl(
                      QStringLiteral("12/a.bin"), QStringLiteral("alt=media&token=") + token)));
  }

  void withoutUserNoAuthorizationIsSent() {
    fx->signedIn = false;
    // The server demands a token, but no user is signed in, so the request is refused with 401.
    fx->storage.setRequiredIdToken(QStringLiteral("id-token-1"));
    const QString failure = failureOf(DesktopStorageRest::list(QStringLiteral("12")));
    QVERIFY(failure.startsWith(QStringLiteral("Exception: Storage list HTTP 401")));
    // No Authorization header is sent at all when there is no user.
    QVERIFY(
        !fx->storage.http().requests().last().headers.contains(QStringLiteral("authorization")));
  }

  void uploadReplyWithoutTokensGivesNoUrl() {
    test::HttpStandIn& server = useServer();
    server.script("POST", "/v0/b/" + fx->storage.bucket() + "/o",
                  test::ScriptedReply::json(R"({"name":"a"})"));
    // A reply with no download tokens gives no URL, not an error.
    QCOMPARE(
        test::await(DesktopStorageRest::uploadString(QStringLiteral("a"), QStringLiteral("x,y"))),
        std::optional<QString>());
    // uploadString sends its text as text/csv.
    QCOMPARE(server.requests().last().header("content-type"), QStringLiteral("text/csv"));
  }

  void notJsonFailsWithTheDecoderError() {
    test::HttpStandIn& server = useServer();
    server.script("GET", "/v0/b/" + fx->storage.bucket() + "/o",
                  test::ScriptedReply::json("<html>"));
    // A body that is not JSON fails with the decoder's error, not a status error.
    QVERIFY(failureOf(DesktopStorageRest::list(QStringLiteral("12")))
                .startsWith("Exception: FormatException"));
  }

  void stalledRequestsTimeOut() {
    // Both limits are 300 ms, so the stalled replies fail quickly.
    DesktopStorageRest::setTimeouts(300ms, 300ms);
    test::StorageStandIn::Failure stall;
    stall.stall = true;
    fx->storage.addFailure(stall);
    QCOMPARE(failureOf(DesktopStorageRest::list(QStringLiteral("12"))),
             QStringLiteral("Exception: Storage list timed out for \"12/\""));
    QCOMPARE(failureOf(DesktopStorageRest::downloadToFile(QStringLiteral("12/x"),
                                                          fx->scratch.filePath("x"))),
             QStringLiteral("Exception: Storage download timed out for \"12/x\""));
    // A download that timed out leaves no file behind.
    QVERIFY(!QFile::exists(fx->scratch.filePath("x")));
  }

  // A download is written whole or not at all. (Qt sends a request again
  // when the connection drops mid-reply; the two bodies must not add up.)
  void truncatedDownloadLeavesTheTargetAlone() {
    const QByteArray content(300000, 'b');
    fx->storage.putObject(QStringLiteral("12/big.bin"), content);
    // The target already has content, which a failed download must keep.
    const QString target = fx->localFile(QStringLiteral("out/big.bin"), "old content");
    test::StorageStandIn::Failure cut;
    cut.operation = test::StorageStandIn::kDownload;
    cut.truncateAfter = 1000;
    fx->storage.addFailure(cut);
    QVERIFY(
        failureOf(DesktopStorageRest::downloadToFile(QStringLiteral("12/big.bin"), target))
            .startsWith(QStringLiteral("Exception: Storage download failed for \"12/big.bin\"")));
    QCOMPARE(readAll(target), QByteArray("old content"));
    // Cut once: whatever Qt does next, the target is old or whole.
    for (int i = 0; i < 10; ++i) {
      fx->storage.clearFailures();
      // Cut once only, so a request that Qt resends may complete.
      cut.times = 1;
      fx->storage.addFailure(cut);
      const QString failure =
          failureOf(DesktopStorageRest::downloadToFile(QStringLiteral("12/big.bin"), target));
      const QByteArray now = readAll(target);
      // Either the whole object, or the old content together with a reported failure; never a mix
      // of the two.
      QVERIFY2(now == content || (now == "old content" && !failure.isEmpty()), qPrintable(failure));
    }
    fx->storage.clearFailures();
    test::await(DesktopStorageRest::downloadToFile(QStringLiteral("12/big.bin"), target));
    QCOMPARE(readAll(target), content);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList({"big.bin"}));
  }

  void recursiveListingIsDepthFirst() {
    for (const char* name : {"12/A/x", "12/A/B/y", "12/A/C/z", "12/A/B/D/w", "12/A/v"})
      fx->storage.putObject(QString::fromLatin1(name), "1");
    // Objects of a folder come before its sub-folders, and each sub-folder is finished before the
    // next: v, x, then B with its file y before B/D, then C.
    QCOMPARE(test::await(DesktopStorageRest::listAllRecursive(QStringLiteral("12/A"))),
             QStringList({"12/A/v", "12/A/x", "12/A/B/y", "12/A/B/D/w", "12/A/C/z"}));
  }

  // Objects of any size arrive whole, with or without an announced length;
  // a body cut short is a failure, never a shorter object.
  void largeDownloadsArriveWholeOrFail_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("cutAfter");
    // No cut: the body is sent whole.
    const qint64 none = -1;
    // The cut comes 17 MiB into a body of a little over 20 MiB.
    const qint64 cut = 17LL * 1024 * 1024;
    QTest::newRow("bytes, length announced") << int(Target::Bytes) << false << none;
    QTest::newRow("bytes, chunked") << int(Target::Bytes) << true << none;
    QTest::newRow("bytes, cut after 17 MiB") << int(Target::Bytes) << false << cut;
    QTest::newRow("bytes, chunked, cut after 17 MiB") << int(Target::Bytes) << true << cut;
    // Only chunked rows for files; an announced-length download into a file is not among the
    // cases.
    QTest::newRow("file, chunked") << int(Target::File) << true << none;
    QTest::newRow("file, chunked, cut after 17 MiB") << int(Target::File) << true << cut;
  }
  void largeDownloadsArriveWholeOrFail() {
    QFETCH(int, target);
    QFETCH(bool, chunked);
    QFETCH(qint64, cutAfter);
    // 20 MiB plus 123 bytes, patterned so that any shifted block would not compare equal.
    const QByteArray content = patterned(20LL * 1024 * 1024 + 123);
    const QString name = QStringLiteral("12/Sheet/grid.csv");
    fx->storage.putObject(name, content);
    test::StorageStandIn::Failure shape;
    shape.operation = test::StorageStandIn::kDownload;
    shape.chunked = chunked;
    shape.truncateAfter = cutAfter;
    // Only a reshaped reply is installed; the plain row sends the body with its length announced.
    if (shape.shapesBody()) fx->storage.addFailure(shape);
    const QString file = fx->scratch.filePath(QStringLiteral("grid.csv"));
    QByteArray got;
    const QString failure = download(Target(target), name, file, &got);
    if (cutAfter < 0) {
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
      QCOMPARE(got.size(), content.size());
      QVERIFY(got == content);
    } else {
      QVERIFY2(failure.startsWith(QStringLiteral("Exception: Storage download failed for \"") +
                                  name + QLatin1Char('"')),
               qPrintable(failure));
      // After a cut, no partial file is left at the target.
      QVERIFY(!QFile::exists(file));
    }
  }

  // A body held in memory stops at the reply limit, chunked or not, as soon
  // as it passes it; only a download into a file may be larger.
  void bodiesInMemoryStopAtTheReplyLimit_data() {
    // 0 is a listing, 1 an object into memory, 2 an object into a file.
    QTest::addColumn<int>("what");  // 0 listing, 1 bytes, 2 file
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("failure");
    const QString tooLarge = QStringLiteral("The reply is larger than the limit of 1048576 bytes");
    QTest::newRow("listing page, chunked")
        << 0 << true << "Exception: Storage list failed for \"12/\": " + tooLarge;
    QTest::newRow("listing page, announced")
        << 0 << false << "Exception: Storage list failed for \"12/\": " + tooLarge;
    QTest::newRow("object into memory, chunked")
        << 1 << true << "Exception: Storage download failed for \"12/big\": " + tooLarge;
    QTest::newRow("object into a file, chunked") << 2 << true << QString();
  }
  void bodiesInMemoryStopAtTheReplyLimit() {
    QFETCH(int, what);
    QFETCH(bool, chunked);
    QFETCH(QString, failure);
    // A 1 MiB reply limit for this test only; the guard removes it and reloads the settings even
    // when a check fails.
    qputenv("VEXO_MAX_REPLY_BYTES", "1048576");
    AppSettings::instance().reload();
    auto restore = qScopeGuard([] {
      qunsetenv("VEXO_MAX_REPLY_BYTES");
      AppSettings::instance().reload();
    });
    QString got;
    if (what == 0) {
      test::HttpStandIn& server = useServer();
      test::ScriptedReply page;
      // A 200 MiB listing reply that the client must stop reading long before its end.
      page.generatedBytes = 200LL * 1024 * 1024;
      page.generatedChunked = chunked;
      page.contentType = "application/octet-stream";
      server.route("GET", "/v0/b/" + fx->storage.bucket() + "/o",
                   [page](const test::RecordedRequest&) { return page; });
      got = failureOf(DesktopStorageRest::list(QStringLiteral("12")));
      // Reading stopped near the limit, not at the end of the reply.
      QVERIFY2(server.bytesSent() < 32LL * 1024 * 1024,
               qPrintable(QString::number(server.bytesSent())));
    } else {
      // 3 MiB, three times the limit.
      const QByteArray content = patterned(3 * 1024 * 1024);
      fx->storage.putObject(QStringLiteral("12/big"), content);
      test::StorageStandIn::Failure shape;
      shape.operation = test::StorageStandIn::kDownload;
      shape.chunked = chunked;
      fx->storage.addFailure(shape);
      const QString file = fx->scratch.filePath(QStringLiteral("big"));
      QByteArray bytes;
      got = download(what == 1 ? Target::Bytes : Target::File, QStringLiteral("12/big"), file,
                     &bytes);
      // A file download may pass the limit and must arrive whole.
      if (failure.isEmpty()) QVERIFY(bytes == content);
    }
    // An empty expected text means success.
    QCOMPARE(got, failure);
  }

  // A transfer may take longer than its limit as long as bytes keep
  // arriving; it fails only after the limit passes without any.
  void transfersEndOnlyWhenIdle_data() {
    QTest::addColumn<int>("target");
    QTest::newRow("bytes") << int(Target::Bytes);
    QTest::newRow("file") << int(Target::File);
  }
  void transfersEndOnlyWhenIdle() {
    QFETCH(int, target);
    // A 1.5 s limit, much shorter than the whole trickled transfer.
    DesktopStorageRest::setTimeouts(30s, 1500ms);
    const QByteArray content = patterned(48 * 1024);
    const QString name = QStringLiteral("12/Ann/slow.bin");
    fx->storage.putObject(name, content);
    const QString file = fx->scratch.filePath(QStringLiteral("slow.bin"));
    // About 4.5 s in all, a piece every 100 ms.
    test::StorageStandIn::Failure trickle;
    trickle.operation = test::StorageStandIn::kDownload;
    // 48 pieces of 1 KiB each, 100 ms apart; no gap comes close to the limit, so the transfer must
    // finish.
    trickle.chunkBytes = 1024;
    trickle.chunkIntervalMs = 100;
    // Trickles only this download; the stall below applies to the next one.
    trickle.times = 1;
    fx->storage.addFailure(trickle);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    QString failure = download(Target(target), name, file, &got);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(got == content);
    QVERIFY(clock.elapsed() > 1500);  // it did outlast the limit

    // Half the body, then silence.
    QFile::remove(file);
    test::StorageStandIn::Failure stall;
    stall.operation = test::StorageStandIn::kDownload;
    // 24 KiB arrive and then nothing for longer than 1.5 s, which must end in a timeout.
    stall.stallAfter = 24 * 1024;
    fx->storage.addFailure(stall);
    failure = download(Target(target), name, file, &got);
    QCOMPARE(failure, QStringLiteral("Exception: Storage download timed out for \"") + name +
                          QLatin1Char('"'));
    // The half-written file is not left behind.
    QVERIFY(!QFile::exists(file));
  }

  // A service that answers a listing with the same page again, or with an
  // entry that is not below the listed folder, ends the listing at once.
  void loopingListingsFail_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("failure");
    QTest::newRow("repeated token")
        << QByteArray(R"({"items":[{"name":"12/A/x"}],"nextPageToken":"p1"})")
        << "Exception: Storage list for \"12/A/\" repeated the page token \"p1\"";
    QTest::newRow("the folder itself")
        << QByteArray(R"({"prefixes":["12/A/"]})")
        << "Exception: Storage list for \"12/A/\" gave \"12/A/\", which is not below it";
    QTest::newRow("its parent") << QByteArray(R"({"prefixes":["12/"]})")
                                << "Exception: Storage list for \"12/A/\" gave \"12/\", which "
                                   "is not below it";
    QTest::newRow("a doubled slash")
        << QByteArray("{\"prefixes\":[\"12/A//\"]}")
        << "Exception: Storage list for \"12/A/\" gave \"12/A//\", which is not below it";
    QTest::newRow("another folder's object")
        << QByteArray(R"({"items":[{"name":"13/x"}]})")
        << "Exception: Storage list for \"12/A/\" gave \"13/x\", which is not below it";
  }
  void loopingListingsFail() {
    QFETCH(QByteArray, page);
    QFETCH(QString, failure);
    test::HttpStandIn& server = useServer();
    // The same page to every request; after 20 a refusal, so that a
    // listing that does not stop by itself still ends.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/v0/b/" + fx->storage.bucket() + "/o",
                 [served, page](const test::RecordedRequest&) {
                   if (++*served > 20)
                     return test::ScriptedReply::json(R"({"error":"looping"})", 503);
                   return test::ScriptedReply::json(page);
                 });
    QCOMPARE(failureOf(DesktopStorageRest::listAllRecursive(QStringLiteral("12/A"))), failure);
    // At most two requests: a repeated token shows on the second page, and an entry outside the
    // folder on the first.
    QVERIFY2(*served <= 2, qPrintable(QString::number(*served)));
  }

  // A service that hands out a fresh page, or a deeper folder, every time
  // would keep a listing going for ever: it stops at its limit of pages or
  // entries (all levels of a recursive listing together) and fails saying so.
  void endlessListingsStopAtTheirLimits_data() {
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<int>("itemsPerPage");
    QTest::addColumn<bool>("deeper");  // each page names one more sub-folder
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a fresh page token every time")
        << false << 1 << false << 25
        << "Exception: Storage list for \"12/A/\" did not end within 25 pages";
    QTest::newRow("too many entries")
        << false << 40 << false << 3
        << "Exception: Storage list for \"12/A/\" gave more than 100 entries";
    QTest::newRow("folders without end, recursive")
        << true << 0 << true << 25
        << QString("Exception: Storage list for \"12/A/" + QString("s/").repeated(25) +
                   "\" did not end within 25 pages");
  }
  void endlessListingsStopAtTheirLimits() {
    QFETCH(bool, recursive);
    QFETCH(int, itemsPerPage);
    QFETCH(bool, deeper);
    QFETCH(int, requests);
    QFETCH(QString, failure);
    // 25 pages and 100 entries, small enough for the test to reach.
    DesktopStorageRest::setListingLimits(25, 100);
    test::HttpStandIn& server = useServer();
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/v0/b/" + fx->storage.bucket() + "/o",
                 [=](const test::RecordedRequest& request) {
                   // Past twice the limit a refusal, so that the test ends anyway.
                   const int n = ++*served;
                   // The item numbers n * 1000 + i keep every name distinct, so no page repeats an
                   // earlier one.
                   if (n > 50) return test::ScriptedReply::json(R"({"error":"endless"})", 503);
                   const QString prefix = request.queryValue(QStringLiteral("prefix"));
                   QJsonArray items;
                   for (int i = 0; i < itemsPerPage; ++i)
                     items.append(QJsonObject{{"name", prefix + QString::number(n * 1000 + i)}});
                   QJsonObject page{{"items", items}};
                   if (deeper)
                     page.insert("prefixes", QJsonArray{prefix + QStringLiteral("s/")});
                   else
                     page.insert("nextPageToken", QStringLiteral("page-%1").arg(n));
                   return test::ScriptedReply::json(QJsonDocument(page).toJson());
                 });
    const QString folder = QStringLiteral("12/A");
    // Row two fails on its third page, after 120 entries pass the limit of 100. The recursive row
    // uses one page per level. Its 25th request lists 12/A/ followed by 24 "s/", and the failure
    // names the next level, with 25 of them, which is never requested.
    const QString got = recursive ? failureOf(DesktopStorageRest::listAllRecursive(folder))
                                  : failureOf(DesktopStorageRest::list(folder));
    QCOMPARE(got, failure);
    QCOMPARE(int(*served), requests);
  }
};

// Each test class gets its own main; the moc include compiles its Q_OBJECT code.
QTEST_MAIN(StorageRestTest)
#include "test_storage_rest.moc"
