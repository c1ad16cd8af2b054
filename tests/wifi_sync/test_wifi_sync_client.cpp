// The local-network sync client against the mobile-device stand-in, on
// loopback addresses only.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "wifi_sync/download_writer.h"
#include "wifi_sync/phone_fixture.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;
using test::writeFile;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7) % 26);
  return bytes;
}

// Sets the environment overrides of some settings for one test.
struct SettingsOverride {
  QList<QByteArray> names;
  SettingsOverride(std::initializer_list<std::pair<const char*, QByteArray>> values) {
    for (const auto& [name, value] : values) {
      qputenv(name, value);
      names << name;
    }
    AppSettings::instance().reload();
  }
  ~SettingsOverride() {
    for (const QByteArray& name : names) qunsetenv(name.constData());
    AppSettings::instance().reload();
  }
};

// Holds the threads that pass it until released (a disk that does not
// answer), and counts them.
struct Gate {
  std::mutex mutex;
  std::condition_variable wake;
  bool released = false;
  std::atomic<int> held{0};

  void pass() {
    std::unique_lock lock(mutex);
    ++held;
    wake.wait(lock, [this] { return released; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    wake.notify_all();
  }
};

// A file of `size` bytes whose content tells it apart (`seed`).
void writeSeeded(const QString& path, qint64 size, char seed) {
  QFile file(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  QByteArray block(1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = char(seed + (i * 13) % 7);
  for (qint64 left = size; left > 0; left -= block.size())
    QCOMPARE(file.write(block.constData(), std::min<qint64>(left, block.size())),
             std::min<qint64>(left, block.size()));
}

qint64 bytesUnder(const QString& folder) {
  qint64 total = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) total += it.nextFileInfo().size();
  return total;
}

}  // namespace

class TestWifiSyncClient : public QObject, test::PhoneFixture {
  Q_OBJECT

  std::unique_ptr<WifiSyncClient> client;
  QStringList statuses;

  void connectClient() { QVERIFY(test::await(client->connect(QStringLiteral("127.0.0.1")))); }

 private slots:
  void initTestCase() { isolatePhoneSync(); }

  void init() {
    startPhone();
    client = std::make_unique<WifiSyncClient>();
    statuses.clear();
    client->onStatus = [this](const QString& s) { statuses << s; };
  }

  void cleanup() {
    client.reset();
    stopPhone();
  }

  void connectOutcomes_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("lastStatus");
    QTest::newRow("200") << "ok" << true << "Connected to android device";
    QTest::newRow("404") << "404" << false << "Connection failed: 404";
    QTest::newRow("closed port")
        << "closed" << false
        << "Connection failed: Sender found, but the transfer server is not running.";
    QTest::newRow("silent server")
        << "silent" << false
        << "Connection failed: Connection timed out. Check the sender IP address and keep the "
           "sender screen open.";
    QTest::newRow("not JSON") << "html" << false << "";
  }
  void connectOutcomes() {
    QFETCH(QString, setup);
    QFETCH(bool, connected);
    QFETCH(QString, lastStatus);
    QString address = QStringLiteral("127.0.0.1");
    if (setup == QLatin1String("404")) device->setHandshakeStatus(404);
    if (setup == QLatin1String("closed")) address = QStringLiteral("127.0.0.9");  // nothing listens
    if (setup == QLatin1String("silent")) {
      device->setSilent(true);
      WifiSyncClient::setTimeouts({300, 300});
    }
    if (setup == QLatin1String("html")) device->setHandshakeBody("<html>hello</html>");
    test::LogCapture log;

    QCOMPARE(test::await(client->connect(address)), connected);
    QCOMPARE(client->isConnected(), connected);
    QCOMPARE(statuses.first(),
             QStringLiteral("Connecting to http://%1:%2...").arg(address).arg(device->port()));
    if (!lastStatus.isEmpty())
      QCOMPARE(statuses.last(), lastStatus);
    else
      QVERIFY(statuses.last().startsWith(QStringLiteral("Connection failed: FormatException")));
    if (connected) QVERIFY(log.contains(QStringLiteral("✅ Connected to http://127.0.0.1")));
  }

  void connectedFailsOver() {
    connectClient();
    device->setHandshakeStatus(404);
    QVERIFY(!test::await(client->connect(QStringLiteral("127.0.0.1"))));
    QVERIFY(!client->isConnected());
  }

  void notConnected() {
    QVERIFY_THROWS_EXCEPTION(Exception, test::await(client->listPatients()));
    QVERIFY_THROWS_EXCEPTION(Exception, test::await(client->getTree()));
    QVERIFY_THROWS_EXCEPTION(Exception, test::await(client->syncToLocal(false, dest, {})));
    QVERIFY_THROWS_EXCEPTION(Exception,
                             test::await(client->downloadFile(false, local("x"), "root/x")));
    test::await(client->confirmReceipt(QStringLiteral("root/x")));
    QVERIFY(device->requests().isEmpty());
  }

  void listsPatients() {
    writeFile(onDevice("Ann Lee/Lab/a.txt"), "a");
    writeFile(onDevice("Ann Lee/b.txt"), "b");
    writeFile(onDevice("Omar/c.txt"), "c");
    connectClient();
    const QList<QJsonObject> patients = test::await(client->listPatients());
    QCOMPARE(patients.size(), 2);
    QCOMPARE(patients.at(0).value("name").toString(), QStringLiteral("Ann Lee"));
    QCOMPARE(patients.at(0).value("fileCount").toInt(), 2);
    QCOMPARE(patients.at(1).value("name").toString(), QStringLiteral("Omar"));
  }

  // Ten files, one answered 500: the run goes on, the failed one is never
  // confirmed (so never deleted on the device).
  void runWithOneFailure() {
    qint64 goodBytes = 0;
    for (int i = 0; i < 10; ++i) {
      writeFile(onDevice(QStringLiteral("Ann/f%1.bin").arg(i)), pattern(1000 + i));
      if (i != 4) goodBytes += 1000 + i;
    }
    device->failFile(QStringLiteral("root/Ann/f4.bin"), 500);
    connectClient();
    QList<QPair<int, int>> progress;
    client->onProgress = [&](int done, int total) { progress << qMakePair(done, total); };

    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("ann")}));
    QVERIFY(!result.success);
    QCOMPARE(result.totalFiles, 10);
    QCOMPARE(result.downloadedFiles, 9);
    QCOMPARE(result.failedFiles, 1);
    QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Ann/f4.bin")});
    QVERIFY(!result.error);
    QCOMPARE(result.totalBytes, goodBytes);
    QCOMPARE(result.summary(), QStringLiteral("Downloaded 9 of 10 files (8.8 KB)"));
    QCOMPARE(statuses.mid(statuses.size() - 3),
             (QStringList{"Fetching folder structure...", "Downloading 10 files...",
                          "Sync complete: 9/10 files"}));
    // From none of the run's files to all of them, one step per file.
    QCOMPARE(progress.size(), 11);
    QCOMPARE(progress.first(), qMakePair(0, 10));
    QCOMPARE(progress.last(), qMakePair(10, 10));
    QCOMPARE(readFile(local("Ann-1/f7.bin")), pattern(1007));
    QVERIFY(!QFileInfo::exists(local("Ann-1/f4.bin")));
    QVERIFY(!QFileInfo::exists(local("Ann-1/f4.bin.part")));
    // One confirm per written file, none for the failed one; the device
    // deleted what was confirmed.
    const auto confirms = device->requests(QStringLiteral("/api/confirm"));
    QCOMPARE(confirms.size(), 9);
    for (const auto& confirm : confirms) QVERIFY(!confirm.body.contains("f4.bin"));
    QVERIFY(QFileInfo::exists(onDevice("Ann/f4.bin")));
    QVERIFY(!QFileInfo::exists(onDevice("Ann/f0.bin")));
  }

  void downloadRequestShape() {
    writeFile(onDevice("Ann/x y+.jpg"), "pic");
    connectClient();
    const QString remote = QStringLiteral("root/Ann/x y+.jpg");
    // A file asked for by name alone has no listed size to be checked by:
    // it is written, and stays on the phone.
    QVERIFY(test::await(client->downloadFile(true, local("out/x.jpg"), remote)));
    QCOMPARE(readFile(local("out/x.jpg")), QByteArray("pic"));
    const auto downloads = device->requests(QStringLiteral("/api/download"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().query, QStringLiteral("path=root%2FAnn%2Fx+y%2B.jpg"));
    QCOMPARE(device->deletesReceived(), QStringList());
    // Listed in the tree with its size, it is confirmed after its run.
    QVERIFY(test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")})).success);
    QCOMPARE(readFile(local("Ann-1/x y+.jpg")), QByteArray("pic"));
    const auto confirms = device->requests(QStringLiteral("/api/confirm"));
    QCOMPARE(confirms.size(), 1);
    QCOMPARE(confirms.first().method, QStringLiteral("POST"));
    QCOMPARE(confirms.first().header("content-type"), QStringLiteral("application/json"));
    QCOMPARE(confirms.first().body, QByteArray(R"({"path":"root/Ann/x y+.jpg","delete":true})"));
  }

  void chunkedReply() {
    const QByteArray bytes = pattern(700 * 1024);
    writeFile(onDevice("Ann/scan.bin"), bytes);
    device->setChunked(true);
    connectClient();
    QList<qint64> received, totals;
    client->onFileProgress = [&](const QString& name, qint64 got, qint64 total) {
      QCOMPARE(name, QStringLiteral("scan.bin"));
      received << got;
      totals << total;
    };
    QVERIFY(test::await(client->downloadFile(false, local("scan.bin"), "root/Ann/scan.bin")));
    QCOMPARE(readFile(local("scan.bin")), bytes);
    QVERIFY(received.size() > 1);
    QCOMPARE(received.last(), qint64(bytes.size()));
    QVERIFY(std::all_of(totals.begin(), totals.end(), [](qint64 t) { return t == 0; }));
  }

  // A large body goes to disk as it arrives: at every progress report the
  // partial file already holds what came so far, but for what the writer
  // thread has still to write (never more than its bound, and at the body's
  // end what the request layer's 4 MiB read buffer holds, which reaches the
  // sink held or not).
  void largeBodyIsStreamed() {
    const qint64 size = 50ll * 1024 * 1024;
    {
      QFile file(onDevice("Ann/video.bin"));
      QDir().mkpath(QFileInfo(file).absolutePath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      const QByteArray block = pattern(1024 * 1024);
      for (int i = 0; i < 50; ++i) QCOMPARE(file.write(block), block.size());
    }
    connectClient();
    const QString target = local("video.bin");
    qint64 last = 0, biggestStep = 0, lag = 0, total = -1;
    int reports = 0;
    client->onFileProgress = [&](const QString&, qint64 got, qint64 announced) {
      ++reports;
      biggestStep = std::max(biggestStep, got - last);
      last = got;
      total = announced;
      // The hidden temporary file beside the target holds what came so far.
      const QFileInfoList temporary = QDir(dest).entryInfoList(
          {QStringLiteral(".video.bin.*.part")}, QDir::Files | QDir::Hidden);
      lag = std::max(lag, got - (temporary.size() == 1 ? temporary.first().size() : 0));
    };
    QVERIFY(test::await(client->downloadFile(false, target, "root/Ann/video.bin")));
    QCOMPARE(QFileInfo(target).size(), size);
    QCOMPARE(total, size);
    QVERIFY(reports > 20);
    QVERIFY2(biggestStep <= 4 * 1024 * 1024, qPrintable(QString::number(biggestStep)));
    QVERIFY2(lag <= DownloadWriter::kBehindBytes + 4 * 1024 * 1024 + 256 * 1024,
             qPrintable(QString::number(lag)));
  }

  // A body cut short is never confirmed (so never deleted on the device),
  // never replaces the earlier copy and leaves no partial file behind.
  void truncatedBody_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("length announced") << false;
    QTest::newRow("chunked") << true;
  }
  void truncatedBody() {
    QFETCH(bool, chunked);
    writeFile(onDevice("Ann/big.bin"), pattern(300 * 1024));
    writeFile(local("Ann-1/big.bin"), "earlier good copy");
    device->cutFile(QStringLiteral("root/Ann/big.bin"), 100 * 1024, chunked);
    connectClient();
    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Ann/big.bin")});
    QCOMPARE(result.downloadedFiles, 0);
    QCOMPARE(readFile(local("Ann-1/big.bin")), QByteArray("earlier good copy"));
    QCOMPARE(QDir(local("Ann-1")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big.bin")});
    QVERIFY(device->requests(QStringLiteral("/api/confirm")).isEmpty());
    QVERIFY(QFileInfo::exists(onDevice("Ann/big.bin")));
  }

  // A body whose end nothing can check (chunked, and no size in the tree)
  // never takes the place of a file the user already has: that file stays
  // byte for byte, the new copy goes beside it (or nowhere, when the same
  // bytes are here or the body visibly broke off), the summary says so, and
  // the phone is never told to delete it.
  void uncheckedBodyNeverReplaces_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("here");  // what the local file holds first
    QTest::addColumn<QString>("outcome");
    // Cut at a chunk's end, the connection closed: now and then the network
    // layer takes it for whole.
    QTest::newRow("cut at a chunk's end, closed") << "closed"
                                                  << "old"
                                                  << "failed or beside";
    // Cut at a chunk's end, then the last chunk: whole for every layer.
    QTest::newRow("cut at a chunk's end, last chunk sent") << "lastChunk"
                                                           << "old"
                                                           << "beside";
    QTest::newRow("whole, another file here") << "whole"
                                              << "old"
                                              << "beside";
    QTest::newRow("whole, a copy beside it already") << "whole"
                                                     << "old+copy"
                                                     << "alike";
    QTest::newRow("whole, the same bytes here") << "whole"
                                                << "same"
                                                << "alike";
    // An announced length tells where the body ends: it replaces.
    QTest::newRow("length announced, another file here") << "length"
                                                         << "old"
                                                         << "replaced";
  }
  void uncheckedBodyNeverReplaces() {
    QFETCH(QString, reply);
    QFETCH(QString, here);
    QFETCH(QString, outcome);
    const QByteArray phone = pattern(320 * 1024);
    const QByteArray old = "the doctor's own copy";
    const QString remote = QStringLiteral("root/Ann/scan.bin");
    const QString target = local("Ann-1/scan.bin");
    const QString copy = local("Ann-1/scan (phone copy).bin");
    writeFile(onDevice("Ann/scan.bin"), phone);
    writeFile(target, here == QLatin1String("same") ? phone : old);
    if (here == QLatin1String("old+copy")) writeFile(copy, phone);
    device->setSizesListed(false);
    if (reply != QLatin1String("length")) device->setChunked(true);
    // 192 KiB: the end of the third 64 KiB chunk.
    if (reply == QLatin1String("closed"))
      device->cutFile(remote, 192 * 1024, true, test::DeviceStandIn::CutEnd::closed);
    if (reply == QLatin1String("lastChunk"))
      device->cutFile(remote, 192 * 1024, true, test::DeviceStandIn::CutEnd::lastChunk);
    connectClient();

    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(result.summary()));
    const QByteArray body = reply == QLatin1String("closed") || reply == QLatin1String("lastChunk")
                                ? phone.left(192 * 1024)
                                : phone;
    QString seen = outcome;
    if (outcome == QLatin1String("failed or beside"))
      seen = result.failedFiles == 1 ? QStringLiteral("failed") : QStringLiteral("beside");
    QStringList expected{QStringLiteral("scan.bin")};
    if (seen == QLatin1String("replaced"))
      QCOMPARE(readFile(target), phone);
    else
      QCOMPARE(readFile(target), here == QLatin1String("same") ? phone : old);
    if (seen == QLatin1String("beside") || here == QLatin1String("old+copy")) {
      expected << QStringLiteral("scan (phone copy).bin");
      QCOMPARE(readFile(copy), here == QLatin1String("old+copy") ? phone : body);
    }
    expected.sort();
    // No temporary file is left, and nothing else is written.
    QCOMPARE(QDir(local("Ann-1")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             expected);
    QCOMPARE(result.savedBeside,
             seen == QLatin1String("beside") ? QStringList{copy} : QStringList());
    QCOMPARE(result.downloadedFiles, seen == QLatin1String("failed") ? 0 : 1);
    const QString size = seen == QLatin1String("failed") ? QStringLiteral("0.0 MB")
                         : body.size() == phone.size()   ? QStringLiteral("0.3 MB")
                                                         : QStringLiteral("0.2 MB");
    QString summary =
        QStringLiteral("Downloaded %1 of 1 file (%2)").arg(result.downloadedFiles).arg(size);
    if (seen != QLatin1String("failed"))
      summary +=
          QStringLiteral("; 1 stayed on the phone: the phone listed no size to check them by");
    if (seen == QLatin1String("beside"))
      summary += QStringLiteral(
          "; 1 saved beside the file already there: the phone listed no size to check it by");
    QCOMPARE(result.summary(), summary);
    // Never confirmed: the phone keeps its file.
    QCOMPARE(device->deletesReceived(), QStringList());
    QVERIFY(QFileInfo::exists(onDevice("Ann/scan.bin")));
  }

  // The size a summary gives is what came over: the tree's sizes, or the
  // bytes stored when it lists none.
  void summarySizeIsWhatCameOver_data() {
    QTest::addColumn<bool>("listed");
    QTest::newRow("sizes listed") << true;
    QTest::newRow("no sizes listed") << false;
  }
  void summarySizeIsWhatCameOver() {
    QFETCH(bool, listed);
    writeFile(onDevice("Ann/a.bin"), pattern(45 * 1024));
    writeFile(onDevice("Bob/b.bin"), pattern(2000));
    device->setSizesListed(listed);
    connectClient();
    const SyncResult result = test::await(
        client->syncToLocal(false, dest, {QStringLiteral("Ann"), QStringLiteral("Bob")}));
    QVERIFY(result.success);
    QCOMPARE(result.totalBytes, qint64(45 * 1024 + 2000));
    QCOMPARE(result.summary(), QStringLiteral("Downloaded 2 of 2 files (47 KB)"));
  }

  void secondRunOverwrites() {
    writeFile(onDevice("Ann/a.txt"), "new");
    writeFile(local("Ann-1/a.txt"), "old content");
    connectClient();
    const SyncResult result =
        test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QVERIFY(result.success);
    QCOMPARE(readFile(local("Ann-1/a.txt")), QByteArray("new"));
  }

  // Paths and ids from the device that would land outside the folder are
  // failed files: never requested, never written.
  void refusedPathsInARun() {
    writeFile(onDevice("Ann/a.txt"), "fine");
    device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [
        {"path": "root/Jane", "files": [
          {"path": "root/Jane/../../evil.txt", "patientId": 1},
          {"path": "root/Jane/x.txt", "patientId": "../../e"},
          {"path": "root/Jane/CON", "patientId": 1},
          {"path": "root/Ann/a.txt", "size": 4, "patientId": 1}]}]}})");
    connectClient();
    const SyncResult result =
        test::await(client->syncToLocal(false, dest, {QStringLiteral("jane")}));
    QCOMPARE(result.totalFiles, 4);
    QCOMPARE(result.downloadedFiles, 1);
    QCOMPARE(result.failedPaths,
             (QStringList{"root/Jane/../../evil.txt", "root/Jane/x.txt", "root/Jane/CON"}));
    QCOMPARE(device->requests(QStringLiteral("/api/download")).size(), 1);
    QCOMPARE(QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"dest", "device"}));
    QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Ann-1")});
  }

  void treeReplies_data() {
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("error");
    QTest::newRow("no tree") << QByteArray("{}") << "";
    QTest::newRow("null tree") << QByteArray(R"({"tree": null})") << "";
    QTest::newRow("size as text")
        << QByteArray(R"({"tree": {"files": [{"path": "a.txt", "size": "12"}]}})")
        << "FormatException";
    QTest::newRow("fractional size")
        << QByteArray(R"({"tree": {"files": [{"path": "a.txt", "size": 1.5}]}})")
        << "FormatException";
    QTest::newRow("tree not an object") << QByteArray(R"({"tree": [1]})") << "FormatException";
    QTest::newRow("not JSON") << QByteArray("oops") << "FormatException";
  }
  void treeReplies() {
    QFETCH(QByteArray, tree);
    QFETCH(QString, error);
    writeFile(onDevice("a.txt"), "x");
    device->setTreeBody(tree);
    connectClient();
    const SyncResult result = test::await(client->syncToLocal(true, dest, {}));
    QVERIFY(device->requests(QStringLiteral("/api/download")).isEmpty());
    if (error.isEmpty()) {
      QVERIFY(result.success);
      QCOMPARE(result.summary(), QStringLiteral("Downloaded 0 of 0 files (0.0 MB)"));
      QCOMPARE(statuses.last(), QStringLiteral("Sync complete: 0/0 files"));
    } else {
      QVERIFY(!result.success);
      QVERIFY(result.error && result.error->startsWith(error));
      QCOMPARE(statuses.last(), QStringLiteral("Sync failed: ") + *result.error);
    }
  }

  // A disconnect, or a cancel, stops the file in progress: nothing of it is
  // written, nothing is confirmed, and the run ends.
  void stopMidFile_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("disconnect") << false;
    QTest::newRow("cancel") << true;
  }
  void stopMidFile() {
    QFETCH(bool, cancel);
    writeFile(local("Ann-1/f0.txt"), "earlier good copy");
    for (int i = 0; i < 3; ++i)
      writeFile(onDevice(QStringLiteral("Ann/f%1.txt").arg(i)), pattern(64 * 1024));
    connectClient();
    device->setTrickle(4096, 10);
    // As a click would: after the report, from the event loop.
    bool asked = false;
    client->onFileProgress = [&](const QString&, qint64, qint64) {
      if (asked) return;
      asked = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [&] {
            if (cancel)
              client->cancelSync();
            else
              client->disconnect();
          },
          Qt::QueuedConnection);
    };
    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QVERIFY(!result.success);
    QCOMPARE(result.error, std::optional<QString>(cancel ? WifiSyncClient::kCancelled
                                                         : QStringLiteral("Not connected")));
    QCOMPARE(result.downloadedFiles, 0);
    QCOMPARE(result.cancelled(), cancel);
    // The user's own stop is told as such, not as a failure.
    QCOMPARE(statuses.last(), cancel ? QStringLiteral("Sync cancelled: 0/3 files")
                                     : QStringLiteral("Sync failed: Not connected"));
    QCOMPARE(readFile(local("Ann-1/f0.txt")), QByteArray("earlier good copy"));
    // The run does not wait for the disk: the temporary file goes once the
    // writer comes to it.
    QTRY_COMPARE(QDir(local("Ann-1")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("f0.txt")});
    QCOMPARE(device->deletesReceived(), QStringList());
    QCOMPARE(device->requests(QStringLiteral("/api/download")).size(), 1);
    QCOMPARE(client->isConnected(), cancel);
    QCOMPARE(bool(client->baseUrl()), cancel);
  }

  // A connect in the middle of a run ends it there: the device connected to
  // afterwards never receives a confirm for a file it did not send, and the
  // first device none for the file that was stopped.
  void connectMidRunKeepsTheRunOnItsDevice() {
    writeFile(onDevice("Ann/x.bin"), pattern(64 * 1024));
    QTemporaryDir otherRoot;
    writeFile(otherRoot.path() + QStringLiteral("/Ann/x.bin"), "the second device's own file");
    test::DeviceStandIn::Options options;
    options.root = otherRoot.path();
    options.address = QStringLiteral("127.0.0.2");
    options.port = device->port();
    test::DeviceStandIn second(options);
    QVERIFY(second.isRunning());
    connectClient();
    device->setTrickle(4096, 10);
    std::optional<QCoro::Task<bool>> reconnect;
    bool asked = false;
    client->onFileProgress = [&](const QString&, qint64, qint64) {
      if (asked) return;
      asked = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [&] { reconnect.emplace(client->connect(QStringLiteral("127.0.0.2"))); },
          Qt::QueuedConnection);
    };
    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QVERIFY(reconnect);
    QVERIFY(test::await(std::move(*reconnect)));
    QCOMPARE(second.deletesReceived(), QStringList());
    QCOMPARE(device->deletesReceived(), QStringList());
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Not connected")));
    QCOMPARE(result.downloadedFiles, 0);
    QCOMPARE(second.requests(QStringLiteral("/api/download")).size(), 0);
    QVERIFY(!QFileInfo::exists(local("Ann-1/x.bin")));
    QVERIFY(QFileInfo::exists(otherRoot.path() + QStringLiteral("/Ann/x.bin")));
  }

  // With "delete after", the device is asked to delete only files whose
  // whole copy is here: every delete it receives names a file that sits at
  // its local path with the device's bytes, as a file of its own.
  void deletesOnlyWhatIsSafelyHere_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("deletes");
    // Downloaded without being deleted on the phone: no size to check by
    // (-1: whether it is downloaded at all is not told).
    QTest::addColumn<int>("kept");
    // The device holds "x.bin" and "x.bin.part"; the latter is listed first.
    QTest::newRow("a device file named like a temporary file") << "part" << 2 << 0;
    // "Ann" with id "1-2" and "Ann-1" with id 2 both land in "Ann-1-2".
    QTest::newRow("two device paths, one local file") << "clash" << 1 << 0;
    QTest::newRow("chunked reply cut short, no size") << "cut" << 0 << -1;
    QTest::newRow("chunked reply whole, no size") << "chunked" << 0 << 1;
    QTest::newRow("reply shorter than the size, announcing it") << "short" << 0 << 0;
    QTest::newRow("a link planted at the old temporary name") << "link" << 1 << 0;
    // A phone that lists no sizes and lies in its lengths: a reply cannot
    // vouch for itself.
    QTest::newRow("no size, an error page answered 200") << "page" << 0 << 1;
    QTest::newRow("no size, half the file, its length announced") << "half" << 0 << 1;
    QTest::newRow("no size, the whole file, its length announced") << "unlisted" << 0 << 1;
    // "Bob-2" is a link to "Ann-1": the two record folders would be one.
    QTest::newRow("a link inside the destination") << "joined" << 1 << 0;
  }
  void deletesOnlyWhatIsSafelyHere() {
    QFETCH(QString, setup);
    QFETCH(int, deletes);
    QFETCH(int, kept);
    // Remote path -> the local path (under dest) it belongs at.
    QMap<QString, QString> localOf;
    QMap<QString, QByteArray> original;
    auto put = [&](const QString& relative, const QByteArray& bytes, const QString& localRel) {
      writeFile(onDevice(relative), bytes);
      original.insert(device->remotePathOf(relative), bytes);
      localOf.insert(device->remotePathOf(relative), localRel);
    };
    const QString victim = work->path() + QStringLiteral("/victim.txt");
    writeFile(victim, "not to be touched");
    if (setup == QLatin1String("part")) {
      put("Ann/x.bin", pattern(3000), "Ann-1/x.bin");
      put("Ann/x.bin.part", "the device's own .part file", "Ann-1/x.bin.part");
      device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [{"path": "root/Ann",
          "files": [{"path": "root/Ann/x.bin.part", "size": 27, "patientId": 1},
                    {"path": "root/Ann/x.bin", "size": 3000, "patientId": 1}]}]}})");
    } else if (setup == QLatin1String("clash")) {
      put("Ann/x.txt", "first", "Ann-1-2/x.txt");
      put("Ann-1/x.txt", "second", "Ann-1-2/x.txt");
      device->setPatientId(QStringLiteral("Ann"), QStringLiteral("1-2"));
      device->setPatientId(QStringLiteral("Ann-1"), 2);
    } else if (setup == QLatin1String("cut") || setup == QLatin1String("chunked")) {
      put("Ann/big.bin", pattern(300 * 1024), "Ann-1/big.bin");
      device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [{"path": "root/Ann",
          "files": [{"path": "root/Ann/big.bin", "patientId": 1}]}]}})");
      if (setup == QLatin1String("cut"))
        device->cutFile(QStringLiteral("root/Ann/big.bin"), 128 * 1024, true);
      else
        device->setChunked(true);
    } else if (setup == QLatin1String("short")) {
      put("Ann/x.txt", pattern(100), "Ann-1/x.txt");
      device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [{"path": "root/Ann",
          "files": [{"path": "root/Ann/x.txt", "size": 300, "patientId": 1}]}]}})");
    } else if (setup == QLatin1String("link")) {
      put("Ann/x.bin", pattern(2000), "Ann-1/x.bin");
      QDir().mkpath(local("Ann-1"));
      QVERIFY(QFile::link(victim, local("Ann-1/x.bin.part")));
    } else if (setup == QLatin1String("page") || setup == QLatin1String("half") ||
               setup == QLatin1String("unlisted")) {
      put("Ann/scan.bin", pattern(4000), "Ann-1/scan.bin");
      device->setSizesListed(false);
      if (setup == QLatin1String("page"))
        device->replaceBody(QStringLiteral("root/Ann/scan.bin"),
                            "<html><body>Not ready</body></html>\r\n");
      else if (setup == QLatin1String("half"))
        device->replaceBody(QStringLiteral("root/Ann/scan.bin"), pattern(2000));
    } else if (setup == QLatin1String("joined")) {
      put("Ann/x.jpg", "Ann's scan", "Ann-1/x.jpg");
      put("Bob/x.jpg", "Bob's scan", "Bob-2/x.jpg");
      QDir().mkpath(local("Ann-1"));
      QVERIFY(QFile::link(local("Ann-1"), local("Bob-2")));
    }
    connectClient();

    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob")};
    const SyncResult result = test::await(client->syncToLocal(true, dest, names));
    const QStringList received = device->deletesReceived();
    qInfo("%s: %lld deletes received", qPrintable(setup), qlonglong(received.size()));
    QCOMPARE(received.size(), deletes);
    if (kept >= 0) {
      QCOMPARE(result.downloadedFiles, deletes + kept);
      QCOMPARE(result.keptOnDevice, kept);
    } else {
      // A chunked body cut at a chunk's end can pass for whole (now and
      // then the network layer reports no error): with no size to check it
      // by, it may be kept here, but is never confirmed.
      QCOMPARE(result.downloadedFiles, result.keptOnDevice);
    }
    // What stayed on the phone is still there.
    for (auto it = original.begin(); it != original.end(); ++it)
      if (!received.contains(it.key()))
        QVERIFY2(QFileInfo::exists(onDevice(it.key().section(QLatin1Char('/'), 1))),
                 qPrintable(it.key()));
    QCOMPARE(QSet<QString>(received.begin(), received.end()).size(), received.size());
    QSet<QString> localTaken;
    for (const QString& remote : received) {
      const QString path = local(localOf.value(remote));
      QVERIFY2(!QFileInfo(path).isSymLink(), qPrintable(path));
      QCOMPARE(readFile(path), original.value(remote));
      QVERIFY2(!localTaken.contains(path), qPrintable(path));
      localTaken.insert(path);
    }
    QCOMPARE(readFile(victim), QByteArray("not to be touched"));
    // No temporary file is left behind.
    QDirIterator it(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString name = QFileInfo(it.next()).fileName();
      QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
    }
    if (setup == QLatin1String("clash")) {
      // The second device file is never asked for: the first stays whole.
      QCOMPARE(device->requests(QStringLiteral("/api/download")).size(), 1);
      QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Ann-1/x.txt")});
    }
    if (setup == QLatin1String("page"))
      QCOMPARE(result.summary(),
               QStringLiteral("Downloaded 1 of 1 file (37 bytes); 1 stayed on the phone: the "
                              "phone listed no size to check them by"));
    if (setup == QLatin1String("joined")) {
      // Never written through the link: Ann's file is Ann's, Bob's is not asked for.
      QCOMPARE(readFile(local("Ann-1/x.jpg")), QByteArray("Ann's scan"));
      QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Bob/x.jpg")});
      QCOMPARE(device->requests(QStringLiteral("/api/download")).size(), 1);
    }
  }

  // A single file reads as one file in every line the user sees.
  void oneFileIsCountedInTheSingular() {
    writeFile(onDevice("Ann/a.txt"), "only");
    connectClient();
    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QVERIFY(result.success);
    QCOMPARE(result.summary(), QStringLiteral("Downloaded 1 of 1 file (4 bytes)"));
    QCOMPARE(statuses.mid(statuses.size() - 2),
             (QStringList{"Downloading 1 file...", "Sync complete: 1/1 file"}));
  }

  // Each file and its folder are on the disk before the device hears that
  // it may delete the file.
  void durableBeforeTheConfirm() {
    writeFile(onDevice("Ann/a.txt"), "first");
    writeFile(onDevice("Ann/Lab/b.txt"), "second");
    connectClient();
    QStringList events;
    AtomicFile::setSyncObserver([&](const QString& path) {
      events << QStringLiteral("%1 after %2 deletes")
                    .arg(QDir(dest).relativeFilePath(path))
                    .arg(device->deletesReceived().size());
    });
    auto restore = qScopeGuard([] { AtomicFile::setSyncObserver({}); });
    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    // Taken away before the list is read: no writer's thread adds to it after.
    restore.dismiss();
    AtomicFile::setSyncObserver({});
    QVERIFY(result.success);
    QCOMPARE(device->deletesReceived().size(), 2);
    QVERIFY2(events.contains("Ann-1/a.txt after 0 deletes"), qPrintable(events.join('|')));
    QVERIFY2(events.contains("Ann-1 after 0 deletes"), qPrintable(events.join('|')));
    QVERIFY2(events.contains("Ann-1/Lab/b.txt after 1 deletes"), qPrintable(events.join('|')));
    QVERIFY2(events.contains("Ann-1/Lab after 1 deletes"), qPrintable(events.join('|')));
  }

  // A body never passes the device's own size for the file, nor the setting
  // when the device gives none; a transfer that trickles too slowly for too
  // long is ended. Neither leaves a file behind or deletes anything.
  void hostileBodiesEnd_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    QTest::newRow("endless, size given") << "endless sized"
                                         << "Download too large";
    QTest::newRow("endless, no size") << "endless"
                                      << "Download too large";
    QTest::newRow("trickling") << "trickle"
                               << "Download too slow";
    QTest::newRow("stalled") << "stall"
                             << "Download too slow";
    // Any status but 200 fails the file at once, its body unread.
    QTest::newRow("206, endless") << "206"
                                  << "Download failed: 206";
    QTest::newRow("203, endless") << "203"
                                  << "Download failed: 203";
  }
  void hostileBodiesEnd() {
    QFETCH(QString, setup);
    QFETCH(QString, error);
    SettingsOverride settings{{"VEXO_WIFI_SYNC_MAX_FILE_MB", "1"},
                              {"VEXO_WIFI_SYNC_SLOW_WINDOW_MS", "300"},
                              {"VEXO_WIFI_SYNC_MIN_BYTES_PER_SECOND", "10000"}};
    const bool sized = setup == QLatin1String("endless sized") || setup.startsWith('2');
    const bool endless = setup.startsWith(QLatin1String("endless")) || setup.startsWith('2');
    if (endless) {
      device->setEndless(QStringLiteral("root/Ann/x.bin"),
                         setup.startsWith('2') ? setup.toInt() : 200);
      device->setTreeBody(sized ? R"({"tree": {"path": "root", "subfolders": [{"path":
          "root/Ann", "files": [{"path": "root/Ann/x.bin", "size": 5000, "patientId": 1}]}]}})"
                                : R"({"tree": {"path": "root", "subfolders": [{"path":
          "root/Ann", "files": [{"path": "root/Ann/x.bin", "patientId": 1}]}]}})");
    } else {
      writeFile(onDevice("Ann/x.bin"), pattern(64 * 1024));
      if (setup == QLatin1String("stall"))
        device->setTrickle(4096, 600000);  // one piece, then nothing
      else
        device->setTrickle(16, 40);
    }
    connectClient();
    test::LogCapture log;
    const SyncResult result = test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}),
                                          std::chrono::seconds(60));
    QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Ann/x.bin")});
    QVERIFY2(log.contains(error), qPrintable(error));
    if (setup == QLatin1String("endless")) QVERIFY(device->bytesSent() < 64ll * 1024 * 1024);
    if (setup.startsWith('2'))
      QVERIFY2(device->bytesSent() < 16ll * 1024 * 1024,
               qPrintable(QString::number(device->bytesSent())));
    QVERIFY(device->deletesReceived().isEmpty());
    // Nothing is left behind: no file, no temporary one.
    QCOMPARE(test::filesUnder(dest), QStringList());
  }

  // A run stopped while its file is being put in place never confirms that
  // file, not even when a new run starts before the putting in place ends.
  void cancelledRunConfirmsNothingLater() {
    writeFile(onDevice("Ann/a.bin"), pattern(1000));
    writeFile(onDevice("Ann/b.bin"), pattern(256 * 1024));
    connectClient();
    device->setTrickle(4096, 10);
    // Holds the first commit of a.bin once its bytes are on the disk.
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::atomic<bool> held{false};
    AtomicFile::setSyncObserver([&](const QString& path) {
      if (!path.endsWith(QLatin1String("/a.bin"))) return;
      std::unique_lock lock(mutex);
      held = true;
      wake.wait(lock, [&] { return released; });
    });
    auto release = [&] {
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      wake.notify_all();
    };
    auto restore = qScopeGuard([&] {
      release();
      AtomicFile::setSyncObserver({});
    });

    QCoro::Task<SyncResult> first = client->syncToLocal(true, dest, {QStringLiteral("Ann")});
    QTRY_VERIFY(held && device->requests(QStringLiteral("/api/download")).size() == 2);
    client->cancelSync();
    QCoro::Task<SyncResult> second = client->syncToLocal(false, dest, {QStringLiteral("Ann")});
    release();
    const SyncResult stopped = test::await(std::move(first));
    const SyncResult again = test::await(std::move(second));
    QCOMPARE(device->deletesReceived(), QStringList());
    QVERIFY(stopped.cancelled());
    QVERIFY(again.success);
    QCOMPARE(readFile(local("Ann-1/a.bin")), pattern(1000));
    QCOMPARE(readFile(local("Ann-1/b.bin")), pattern(256 * 1024));
  }

  // The disk is written from a thread of its own: while it is held up, the
  // UI thread turns on, the body waits (within a bounded amount of memory)
  // and the phone with it; once the disk moves again, the file ends whole.
  void slowDiskHoldsTheBody() {
    const qint64 size = 64ll * 1024 * 1024;
    {
      QFile file(onDevice("Ann/video.bin"));
      QDir().mkpath(QFileInfo(file).absolutePath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      const QByteArray block = pattern(1024 * 1024);
      for (int i = 0; i < 64; ++i) QCOMPARE(file.write(block), block.size());
    }
    connectClient();
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    DownloadWriter::setWriteHook([&](const QString&) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return released; });
    });
    auto release = [&] {
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      wake.notify_all();
    };
    auto restore = qScopeGuard([&] {
      release();
      DownloadWriter::setWriteHook({});
    });
    qint64 received = 0;
    client->onFileProgress = [&](const QString&, qint64 got, qint64) { received = got; };

    QCoro::Task<SyncResult> run = client->syncToLocal(true, dest, {QStringLiteral("Ann")});
    // The body is taken up to the writer's bound, and then no further,
    // though the phone has sent well past it (it waits in the network's
    // buffers, the phone waits behind them).
    QTRY_VERIFY(received > DownloadWriter::kBehindBytes);
    QTRY_VERIFY(device->bytesSent() > received + 2 * 1024 * 1024);
    QVERIFY2(received <= DownloadWriter::kBehindBytes + 1024 * 1024,
             qPrintable(QString::number(received)));
    QVERIFY(device->bytesSent() < size);
    release();
    const SyncResult result = test::await(std::move(run));
    QVERIFY(result.success);
    QCOMPARE(QFileInfo(local("Ann-1/video.bin")).size(), size);
    QCOMPARE(device->deletesReceived(), QStringList{QStringLiteral("root/Ann/video.bin")});
  }

  // A phone listing "scan (phone copy).pdf" with a size and then "scan.pdf"
  // without one, while the doctor's scan.pdf is here: the second is stored
  // beside, under a name of its own, while the first may still be put in
  // place; the first, confirmed, keeps its bytes. Natural timing, the file
  // sizes of real scans and videos.
  void phoneCopyNamesNeverMeet_data() {
    QTest::addColumn<qint64>("size");
    QTest::newRow("1 MiB") << qint64(1) * 1024 * 1024;
    QTest::newRow("8 MiB") << qint64(8) * 1024 * 1024;
    QTest::newRow("64 MiB") << qint64(64) * 1024 * 1024;
  }
  void phoneCopyNamesNeverMeet() {
    QFETCH(qint64, size);
    writeSeeded(onDevice("Ann/scan (phone copy).pdf"), size, 'a');
    writeSeeded(onDevice("Ann/scan.pdf"), size, 'k');
    const QByteArray copy = readFile(onDevice("Ann/scan (phone copy).pdf"));
    const QByteArray scan = readFile(onDevice("Ann/scan.pdf"));
    writeFile(local("Ann-1/scan.pdf"), "the doctor's own scan");
    device->setSizeUnlisted(QStringLiteral("root/Ann/scan.pdf"));
    device->setChunked(QStringLiteral("root/Ann/scan.pdf"));
    connectClient();

    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QCOMPARE(test::filesUnder(local("Ann-1")),
             (QStringList{"scan (phone copy 2).pdf", "scan (phone copy).pdf", "scan.pdf"}));
    QCOMPARE(readFile(local("Ann-1/scan.pdf")), QByteArray("the doctor's own scan"));
    QVERIFY(readFile(local("Ann-1/scan (phone copy).pdf")) == copy);
    QVERIFY(readFile(local("Ann-1/scan (phone copy 2).pdf")) == scan);
    // Only the file whose bytes are here under its own name went.
    QCOMPARE(device->deletesReceived(), QStringList{"root/Ann/scan (phone copy).pdf"});
    QVERIFY(QFileInfo::exists(onDevice("Ann/scan.pdf")));
    QCOMPARE(result.savedBeside, QStringList{local("Ann-1/scan (phone copy 2).pdf")});
    QCOMPARE(result.summary(),
             QStringLiteral("Downloaded 2 of 2 files (%1); 1 stayed on the phone: the phone "
                            "listed no size to check them by; 1 saved beside the file already "
                            "there: the phone listed no size to check it by")
                 .arg(SyncResult::sizeText(2 * size)));
  }

  // A body the phone listed no size for, and that never ends, stops before
  // the destination's disk is nearly full, and says so; the file stays on
  // the phone, nothing of it here, and the run's other files still come.
  void unsizedBodyLeavesFreeSpace() {
    SettingsOverride settings{{"VEXO_WIFI_SYNC_MAX_FILE_MB", "256"}};
    writeFile(onDevice("Ann/a.txt"), pattern(3000));
    device->setEndless(QStringLiteral("root/Ann/x.bin"));
    device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [{"path": "root/Ann",
        "files": [{"path": "root/Ann/x.bin", "patientId": 1},
                  {"path": "root/Ann/a.txt", "patientId": 1}]}]}})");
    // A 10 GiB volume with 24 MiB over its margin free, less what is written.
    const qint64 total = 10ll * 1024 * 1024 * 1024;
    const qint64 margin = DownloadWriter::spaceMargin(total);
    const qint64 free = margin + 24 * 1024 * 1024;
    std::atomic<qint64> lowest{free};
    const QString folder = dest;
    DownloadWriter::setFreeSpaceQuery([&, folder](const QString&) {
      const qint64 left = free - bytesUnder(folder);
      qint64 seen = lowest;
      while (left < seen && !lowest.compare_exchange_weak(seen, left)) {
      }
      return std::optional<DownloadWriter::Space>(DownloadWriter::Space{left, total});
    });
    // What the disk holds at each piece, as the writer is about to add it.
    std::atomic<qint64> fullest{0};
    DownloadWriter::setWriteHook([&, folder](const QString&) {
      const qint64 used = bytesUnder(folder);
      qint64 seen = fullest;
      while (used > seen && !fullest.compare_exchange_weak(seen, used)) {
      }
    });
    auto restore = qScopeGuard([] {
      DownloadWriter::setFreeSpaceQuery({});
      DownloadWriter::setWriteHook({});
    });
    connectClient();

    const SyncResult result = test::await(client->syncToLocal(true, dest, {QStringLiteral("Ann")}));
    QCOMPARE(result.failedPaths, QStringList{QStringLiteral("root/Ann/x.bin")});
    QCOMPARE(result.leftForSpace, 1);
    QCOMPARE(result.summary(),
             QStringLiteral("Downloaded 1 of 2 files (2.9 KB); 1 stayed on the phone: the phone "
                            "listed no size to check them by; 1 not downloaded, kept on the "
                            "phone: the destination's disk is nearly full"));
    QVERIFY2(free - fullest >= margin, qPrintable(QString::number(free - fullest - margin)));
    QVERIFY(device->bytesSent() < 128ll * 1024 * 1024);
    QCOMPARE(test::filesUnder(dest), QStringList{QStringLiteral("Ann-1/a.txt")});
    QCOMPARE(device->deletesReceived(), QStringList());
  }

  // A destination that holds a write (or a commit) does not hold up a
  // cancel: the run ends at once, nothing more is confirmed to the phone,
  // not even once the disk answers, and the application's end waits for the
  // disk a bounded time only.
  void cancelLeavesAStalledDisk_data() {
    QTest::addColumn<QString>("stall");
    QTest::newRow("a write") << "write";
    QTest::newRow("a commit") << "commit";
  }
  void cancelLeavesAStalledDisk() {
    QFETCH(QString, stall);
    writeFile(onDevice("Ann/a.bin"), pattern(2 * 1024 * 1024));
    writeFile(onDevice("Ann/b.bin"), pattern(1024 * 1024));
    connectClient();
    Gate disk;
    if (stall == QLatin1String("write"))
      DownloadWriter::setWriteHook([&](const QString& target) {
        if (target.endsWith(QLatin1String("/a.bin"))) disk.pass();
      });
    else
      AtomicFile::setSyncObserver([&](const QString& path) {
        if (path.endsWith(QLatin1String("/a.bin"))) disk.pass();
      });
    auto restore = qScopeGuard([&] {
      disk.release();
      DownloadWriter::setWriteHook({});
      AtomicFile::setSyncObserver({});
    });

    QCoro::Task<SyncResult> run = client->syncToLocal(true, dest, {QStringLiteral("Ann")});
    QTRY_VERIFY(disk.held > 0);
    QElapsedTimer clock;
    clock.start();
    client->cancelSync();
    const SyncResult result = test::await(std::move(run), std::chrono::seconds(10));
    const qint64 endedMs = clock.elapsed();
    qInfo("the run ended %lld ms after the cancel", qlonglong(endedMs));
    QVERIFY2(endedMs < 2000, qPrintable(QString::number(endedMs)));
    QVERIFY(result.cancelled());
    QCOMPARE(statuses.last(), QStringLiteral("Sync cancelled: 0/2 files"));

    // The application's end leaves the disk after its bounded wait.
    clock.restart();
    QVERIFY(!DownloadWriter::shutDown(300));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    disk.release();
    if (stall == QLatin1String("commit")) {
      // Put in place once the disk answers, and kept there.
      QTRY_COMPARE(readFile(local("Ann-1/a.bin")), pattern(2 * 1024 * 1024));
    }
    // The next run has a writer of its own; the phone never heard of a.bin.
    const SyncResult again = test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QVERIFY(again.success);
    QCOMPARE(readFile(local("Ann-1/b.bin")), pattern(1024 * 1024));
    QCOMPARE(device->deletesReceived(), QStringList());
  }

  // The phone's tree (tens of MB of JSON) is read on a worker, not on the
  // UI thread, and still gives the right files; what is read for a client
  // that has gone is dropped.
  void largeTreeIsReadOffTheUiThread() {
    writeFile(onDevice("Ann/a.txt"), "first");
    writeFile(onDevice("Ann/Lab/b.txt"), "second");
    constexpr int kBig = 50000;  // 2.5 MB of JSON in that folder
    QByteArray big;
    for (int i = 0; i < kBig; ++i)
      big += "{\"path\": \"root/Big/f" + QByteArray::number(i) + ".bin\", \"size\": 1}" +
             (i + 1 < kBig ? "," : "");
    device->setTreeBody(R"({"tree": {"path": "root", "subfolders": [
        {"path": "root/Big", "files": [)" +
                        big + R"(]},
        {"path": "root/Ann", "files": [{"path": "root/Ann/a.txt", "size": 5, "patientId": 1}],
         "subfolders": [{"path": "root/Ann/Lab",
                         "files": [{"path": "root/Ann/Lab/b.txt", "size": 6, "patientId": 1}]}]}]}})");
    std::atomic<int> onUiThread{0}, elsewhere{0};
    Gate reading;
    std::atomic<bool> holdReading{false};
    WifiSyncClient::setTreeReadObserver([&] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++onUiThread;
      else
        ++elsewhere;
      if (holdReading) reading.pass();
    });
    auto restore = qScopeGuard([&] {
      reading.release();
      WifiSyncClient::setTreeReadObserver({});
    });
    connectClient();

    const SyncResult result =
        test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QVERIFY(result.success);
    QCOMPARE(result.totalFiles, 2);
    QCOMPARE(test::filesUnder(dest), (QStringList{"Ann-1/Lab/b.txt", "Ann-1/a.txt"}));
    const QJsonObject tree = test::await(client->getTree());
    QCOMPARE(tree.value("subfolders").toArray().first().toObject().value("files").toArray().size(),
             kBig);
    QCOMPARE(onUiThread.load(), 0);
    QCOMPARE(elsewhere.load(), 2);

    // The client goes while its tree is read: the reading ends with it.
    holdReading = true;
    QCoro::Task<QJsonObject> reply = client->getTree();
    QTRY_VERIFY_WITH_TIMEOUT(reading.held > 0, 60000);
    client.reset();
    reading.release();
    QVERIFY_THROWS_EXCEPTION(Exception, test::await(std::move(reply)));
  }

  // Every request ends when the client goes away in the middle of it.
  void clientGoesMidRequest() {
    writeFile(onDevice("Ann/slow.bin"), pattern(256 * 1024));
    connectClient();
    device->setTrickle(1024, 20);
    auto run = client->syncToLocal(false, dest, {QStringLiteral("Ann")});
    QTRY_VERIFY_WITH_TIMEOUT(device->bytesSent() > 0, 20000);
    client.reset();
    const SyncResult result = test::await(std::move(run));
    QVERIFY(!result.success);
    QVERIFY(result.error);
    QVERIFY(!QFileInfo::exists(local("Ann-1/slow.bin.part")));

    client = std::make_unique<WifiSyncClient>();
    connectClient();
    device->setSilent(true);
    auto listing = client->listPatients();
    QTRY_VERIFY_WITH_TIMEOUT(!device->requests(QStringLiteral("/api/patients")).isEmpty(), 20000);
    client.reset();
    QVERIFY_THROWS_EXCEPTION(Exception, test::await(std::move(listing)));
  }

  // Discovery with loopback candidates in place of the machine's networks:
  // two devices on 127.0.0.2 and 127.0.0.3, a server of another kind on
  // 127.0.0.4, nothing on the other addresses.
  void discoveryOverLoopbackCandidates() {
    test::DeviceStandIn::Options options;
    options.root = deviceRoot;
    options.address = QStringLiteral("127.0.0.2");
    test::DeviceStandIn first(options);
    QVERIFY(first.isRunning());
    options.port = first.port();
    options.address = QStringLiteral("127.0.0.3");
    test::DeviceStandIn second(options);
    QVERIFY(second.isRunning());
    {
      // An address and port another stand-in listens on is refused, not
      // shared (two would split the app's requests between them).
      test::DeviceStandIn clash(options);
      QVERIFY(!clash.isRunning());
    }
    options.address = QStringLiteral("127.0.0.4");
    test::DeviceStandIn other(options);
    QVERIFY(other.isRunning());
    other.setHandshakeStatus(404);
    test::usePhonePort(first.port());
    qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.*");
    AppSettings::instance().reload();
    auto restore = qScopeGuard([] {
      qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.1");
      AppSettings::instance().reload();
    });

    QStringList found = test::await(WifiSyncClient::discoverDevices());
    found.sort();
    QCOMPARE(found, (QStringList{"127.0.0.2", "127.0.0.3"}));
    QCOMPARE(first.requests(QStringLiteral("/api/handshake")).size(), 1);
    QVERIFY(test::await(WifiSyncClient::_checkDevice(QStringLiteral("127.0.0.3"))));
    QVERIFY(!test::await(WifiSyncClient::_checkDevice(QStringLiteral("127.0.0.4"))));
    QVERIFY(!test::await(WifiSyncClient::_checkDevice(QStringLiteral("127.0.0.5"))));
  }
};

QTEST_GUILESS_MAIN(TestWifiSyncClient)
#include "test_wifi_sync_client.moc"
