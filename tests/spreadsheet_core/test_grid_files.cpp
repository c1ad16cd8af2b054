// The drive's roads for grid files: a read tells text, missing and failed
// apart on both backends (the storage stand-in refusing, failing, cutting
// and slowing its replies; temporary device trees with entries that cannot
// be read), and a write is whole, in the right place and off the UI thread.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include "controller/drive_provider.h"
#include "drive/drive_fixture.h"
#include "model/spreadsheet_grid.h"
#include "services/storage/desktop_storage_rest.h"
#include "standins/backend_standin.h"
#include "standins/demo_samples_seed.h"
#include "utils/exception.h"
#include "utils/on_worker.h"
#include "utils/shared_preferences.h"

using namespace vexo;
using namespace std::chrono_literals;
using Read = DriveProvider::GridFileRead;
using Failure = test::StorageStandIn::Failure;

Q_DECLARE_METATYPE(Failure)

namespace {

const QString kGrid = QStringLiteral("12/Sheet/data.csv");
const QByteArray kBytes = "Name|text,Scan|image\n\"Ann, B\",https://x.test/a.jpg\nÜ,\n";

// The demo spreadsheet record's columns (kept out of the test macros).
const char kDemoColumns[] =
    R"([{"id":0,"text":"Test","type":"text"},{"id":1,"text":"Result","type":"text"},)"
    R"({"id":2,"text":"Unit","type":"text"},{"id":3,"text":"Scan","type":"image"}])";

QString failureOf(QCoro::Task<void>&& task) {
  try {
    test::await(std::move(task));
  } catch (const std::exception& e) {
    return describeFailure(e);
  }
  return QString();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class GridFilesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;

 private slots:
  void init() {
    fx = std::make_unique<test::DriveFixture>();
    DesktopStorageRest::setTimeouts(30s, 300s);
  }
  void cleanup() {
    drive.reset();
    fx.reset();
    setWorkerHook({});
  }

  // The cloud's object read: only "no such object" is missing.
  void cloudRead_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("stored");  // "<none>": no object
    QTest::addColumn<Failure>("failure");    // operation "": none
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("error");  // a part of the failure's text

    Failure none;
    none.operation.clear();
    Failure refused;
    refused.operation = test::StorageStandIn::kDownload;
    refused.status = 403;
    refused.body = R"({"error":{"code":403,"message":"Permission denied."}})";
    Failure failing = refused;
    failing.status = 503;
    failing.body = R"({"error":{"code":503,"message":"Backend Error"}})";
    Failure cut;
    cut.operation = test::StorageStandIn::kDownload;
    cut.truncateAfter = 20;
    Failure slow;
    slow.operation = test::StorageStandIn::kDownload;
    slow.chunked = true;
    slow.chunkBytes = 7;
    slow.chunkIntervalMs = 20;

    const int text = int(Read::Outcome::text);
    const int missing = int(Read::Outcome::missing);
    const int failed = int(Read::Outcome::failed);
    QTest::newRow("stored") << kGrid << kBytes << none << text << QString();
    QTest::newRow("empty object") << kGrid << QByteArray() << none << text << QString();
    QTest::newRow("no such object")
        << kGrid << QByteArray("<none>") << none << missing << QString();
    QTest::newRow("refused") << kGrid << kBytes << refused << failed << "HTTP 403";
    QTest::newRow("service failing") << kGrid << kBytes << failing << failed << "HTTP 503";
    QTest::newRow("body cut") << kGrid << kBytes << cut << failed << "download failed";
    QTest::newRow("slow, chunked") << kGrid << kBytes << slow << text << QString();
    QTest::newRow("not UTF-8") << kGrid << QByteArray("A|text\n\xff\xfe\n") << none << failed
                               << "not UTF-8";
    QTest::newRow("path on this computer")
        << "/tmp/x/data.csv" << kBytes << none << failed << "Invalid path";
  }
  void cloudRead() {
    QFETCH(QString, object);
    QFETCH(QByteArray, stored);
    QFETCH(Failure, failure);
    QFETCH(int, outcome);
    QFETCH(QString, error);
    drive = fx->makeDrive(StorageBackend::cloud);
    if (stored != "<none>") fx->storage.putObject(kGrid, stored, QStringLiteral("text/csv"));
    if (!failure.operation.isEmpty()) fx->storage.addFailure(failure);
    test::LogCapture log;
    const Read read = test::await(drive->readGridFile(object));
    QCOMPARE(int(read.outcome), outcome);
    if (read.outcome == Read::Outcome::text) QCOMPARE(read.bytes, stored);
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    // The text road gives nothing for both missing and failed, silently.
    const std::optional<QString> text = test::await(drive->readCSVFromStorage(object));
    QCOMPARE(text.has_value(), outcome == int(Read::Outcome::text));
    QVERIFY(!log.contains(QStringLiteral("Error reading CSV")));
  }

  void cloudReadThatStallsTimesOut() {
    drive = fx->makeDrive(StorageBackend::cloud);
    fx->storage.putObject(kGrid, kBytes);
    DesktopStorageRest::setTimeouts(300ms, 300ms);
    Failure stall;
    stall.operation = test::StorageStandIn::kDownload;
    stall.stallAfter = 10;
    fx->storage.addFailure(stall);
    const Read read = test::await(drive->readGridFile(kGrid));
    QCOMPARE(read.outcome, Read::Outcome::failed);
    QVERIFY2(read.error.contains(QStringLiteral("timed out")), qPrintable(read.error));
  }

  void cloudWrite() {
    drive = fx->makeDrive(StorageBackend::cloud);
    fx->storage.putObject(kGrid, "old");
    test::await(drive->writeGridFile(kGrid, kBytes));
    QCOMPARE(fx->storage.objectBytes(kGrid), kBytes);
    QCOMPARE(fx->storage.objectMetadata(kGrid).value("contentType").toString(),
             QStringLiteral("text/csv"));
    QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kUpload), 1);

    test::LogCapture log;
    Failure refused;
    refused.operation = test::StorageStandIn::kUpload;
    refused.status = 403;
    fx->storage.addFailure(refused);
    QVERIFY(failureOf(drive->writeGridFile(kGrid, "new")).contains(QStringLiteral("HTTP 403")));
    QCOMPARE(fx->storage.objectBytes(kGrid), kBytes);
    QVERIFY(
        log.contains(QStringLiteral("Error uploading CSV: Exception: Storage upload HTTP 403")));
  }

  // On the device only an empty place is missing; whatever is there and
  // cannot be read as a grid file is a failure, logged.
  void deviceRead_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("error");
    QTest::newRow("file") << "file" << int(Read::Outcome::text) << QString();
    QTest::newRow("no file") << "none" << int(Read::Outcome::missing) << QString();
    QTest::newRow("no folder either") << "no folder" << int(Read::Outcome::missing) << QString();
    QTest::newRow("a folder in its place")
        << "folder" << int(Read::Outcome::failed) << "Cannot read";
    QTest::newRow("a dangling link") << "dangling link" << int(Read::Outcome::failed) << QString();
    QTest::newRow("not UTF-8") << "latin1" << int(Read::Outcome::failed) << "not UTF-8";
    if (::geteuid() != 0)  // the superuser reads any file
      QTest::newRow("unreadable") << "unreadable" << int(Read::Outcome::failed) << "Cannot read";
  }
  void deviceRead() {
    QFETCH(QString, setup);
    QFETCH(int, outcome);
    QFETCH(QString, error);
    drive = fx->makeDrive(StorageBackend::device);
    const QString full = fx->root() + QLatin1Char('/') + kGrid;
    QDir().mkpath(QFileInfo(full).path());
    if (setup == "file" || setup == "unreadable") writeFile(full, kBytes);
    if (setup == "unreadable") QFile::setPermissions(full, QFileDevice::Permissions());
    if (setup == "folder") QDir().mkpath(full);
    if (setup == "dangling link") QFile::link(fx->root() + "/nowhere.csv", full);
    if (setup == "latin1") writeFile(full, "Name|text\nM\xfcller\n");
    if (setup == "no folder") QDir(QFileInfo(full).path()).removeRecursively();

    test::LogCapture log;
    const Read read = test::await(drive->readGridFile(kGrid));
    QCOMPARE(int(read.outcome), outcome);
    if (read.outcome == Read::Outcome::text) QCOMPARE(read.bytes, kBytes);
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    QCOMPARE(log.contains(QStringLiteral("Error reading CSV: ")),
             outcome == int(Read::Outcome::failed));
  }

  // Relative paths lie below the device root; full paths (a leading "/" or
  // "\", a drive letter) are used as they are, whatever the root; without
  // a root a relative path fails on both roads.
  void devicePaths() {
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("sync/Ann/data.csv"));

    SharedPreferences::instance().remove(QStringLiteral("doctorId"));
    drive = std::make_unique<DriveProvider>();
    drive->setBackend(StorageBackend::device);
    QVERIFY(drive->deviceRootPath().isEmpty());
    test::await(drive->writeGridFile(outside, "a,b\n"));
    QCOMPARE(readFile(outside), QByteArray("a,b\n"));
    QCOMPARE(test::await(drive->readGridFile(outside)).bytes, QByteArray("a,b\n"));
    QCOMPARE(failureOf(drive->writeGridFile(kGrid, "x")),
             QStringLiteral("Exception: Device root not initialized"));
    const Read noRoot = test::await(drive->readGridFile(kGrid));
    QCOMPARE(noRoot.outcome, Read::Outcome::failed);
    QCOMPARE(noRoot.error, QStringLiteral("Exception: Device root not initialized"));

    // A drive-letter path is no path below the root: here, where such a
    // name is an ordinary file name, it lands in the working directory.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    SharedPreferences::instance().setInt(QStringLiteral("doctorId"), 12);
    drive = fx->makeDrive(StorageBackend::device);
    const QString windows = QStringLiteral("C:\\Sheets\\data.csv");
    test::await(drive->writeGridFile(windows, "w\n"));
    QDir::setCurrent(previous);
    QCOMPARE(readFile(elsewhere.filePath(windows)), QByteArray("w\n"));
    QVERIFY(!QFileInfo::exists(fx->root() + QStringLiteral("/C:\\Sheets\\data.csv")));

    // Below the root, folders made as needed; a path that climbs out of it
    // is refused and nothing is written.
    test::await(drive->writeGridFile(kGrid, kBytes));
    QCOMPARE(readFile(fx->root() + QLatin1Char('/') + kGrid), kBytes);
    QVERIFY(!failureOf(drive->writeGridFile(QStringLiteral("12/../../x.csv"), "x")).isEmpty());
    QVERIFY(!QFileInfo::exists(fx->root() + QStringLiteral("/../x.csv")));
    QCOMPARE(test::await(drive->readGridFile(QStringLiteral("12/../../x.csv"))).outcome,
             Read::Outcome::failed);
  }

  // Reading and writing go to a worker thread; the file is replaced whole
  // and the text roads carry the same bytes.
  void deviceWorkIsOffTheUiThread() {
    drive = fx->makeDrive(StorageBackend::device);
    std::atomic<int> offThread{0};
    QThread* ui = QThread::currentThread();
    setWorkerHook([&offThread, ui] {
      if (QThread::currentThread() != ui) ++offThread;
    });
    test::await(drive->uploadCSVToStorage(kGrid, QStringLiteral("Ü|text\n")));
    const int afterWrite = offThread;
    QVERIFY(afterWrite >= 1);
    QCOMPARE(test::await(drive->readCSVFromStorage(kGrid)),
             std::optional<QString>(QStringLiteral("Ü|text\n")));
    QVERIFY(offThread > afterWrite);
    // No temporary file is left beside it.
    QCOMPARE(QDir(fx->root() + QStringLiteral("/12/Sheet"))
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("data.csv")});
  }

  // The run command's demo spreadsheet opens with its rows, and its image
  // cell names the picture as an upload of the app would.
  void demoSpreadsheet() {
    drive = fx->makeDrive(StorageBackend::cloud);
    const QStringList written = test::seedDemoSpreadsheet(fx->storage, 12);
    QCOMPARE(written.size(), 3);
    const Read read =
        test::await(drive->readGridFile(QStringLiteral("12/Lab Results 2024/data.csv")));
    QCOMPARE(read.outcome, Read::Outcome::text);
    spreadsheet::SpreadsheetGrid grid;
    QVERIFY(grid.load(read.bytes));
    QCOMPARE(grid.columns(), (QList<spreadsheet::ColumnConfig>{
                                 {QStringLiteral("Test"), spreadsheet::ColumnType::text},
                                 {QStringLiteral("Result"), spreadsheet::ColumnType::text},
                                 {QStringLiteral("Unit"), spreadsheet::ColumnType::text},
                                 {QStringLiteral("Scan"), spreadsheet::ColumnType::image}}));
    QCOMPARE(grid.text(1, 1), QStringLiteral("5,4"));
    const QString image = written.at(1);
    QVERIFY(image.startsWith(QStringLiteral("12/Lab Results 2024/images/img_")));
    const StorageObjectMetadata meta = test::await(DesktopStorageRest::metadata(image));
    QCOMPARE(std::optional<QString>(grid.text(0, 3)), meta.downloadUrl);
    QCOMPARE(test::await(DesktopStorageRest::downloadBytes(image)).left(8),
             QByteArray("\x89PNG\r\n\x1a\n"));
    // The backend's demo record carries the same columns.
    test::BackendStandIn backend;
    const qint64 doctor = backend.seedDemo();
    QJsonObject sheet;
    for (const QJsonValue& record : backend.patients(doctor))
      if (record.toObject().value("useCase") == QStringLiteral("excel")) sheet = record.toObject();
    QCOMPARE(QJsonDocument(sheet.value("category_data").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(kDemoColumns));
  }
};

QTEST_MAIN(GridFilesTest)
#include "test_grid_files.moc"
