// The local-network sync client against the mobile-device stand-in, on
// loopback addresses only.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "standins/device_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7) % 26);
  return bytes;
}

void usePort(int port) {
  qputenv("VEXO_WIFI_SYNC_PORT", QByteArray::number(port));
  AppSettings::instance().reload();
}

}  // namespace

class TestWifiSyncClient : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> work;
  QString deviceRoot, dest;
  std::unique_ptr<test::DeviceStandIn> device;
  std::unique_ptr<WifiSyncClient> client;
  QStringList statuses;

  void startDevice() {
    test::DeviceStandIn::Options options;
    options.root = deviceRoot;
    device = std::make_unique<test::DeviceStandIn>(options);
    QVERIFY(device->isRunning());
    usePort(device->port());
  }

  void connectClient() { QVERIFY(test::await(client->connect(QStringLiteral("127.0.0.1")))); }

  QString onDevice(const QString& relative) { return deviceRoot + QLatin1Char('/') + relative; }
  QString local(const QString& relative) { return dest + QLatin1Char('/') + relative; }

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.1");
  }

  void init() {
    work = std::make_unique<QTemporaryDir>();
    deviceRoot = work->path() + QStringLiteral("/device");
    dest = work->path() + QStringLiteral("/dest");
    QDir().mkpath(deviceRoot);
    QDir().mkpath(dest);
    WifiSyncClient::setTimeouts({});
    startDevice();
    client = std::make_unique<WifiSyncClient>();
    statuses.clear();
    client->onStatus = [this](const QString& s) { statuses << s; };
  }

  void cleanup() {
    client.reset();
    device.reset();
    work.reset();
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
    QCOMPARE(result.summary(), QStringLiteral("Downloaded 9 of 10 files (0.0 MB)"));
    QCOMPARE(statuses.mid(statuses.size() - 3),
             (QStringList{"Fetching folder structure...", "Downloading 10 files...",
                          "Sync complete: 9/10 files"}));
    QCOMPARE(progress.size(), 10);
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
    QVERIFY(test::await(client->downloadFile(true, local("out/x.jpg"), remote)));
    QCOMPARE(readFile(local("out/x.jpg")), QByteArray("pic"));
    const auto downloads = device->requests(QStringLiteral("/api/download"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().query, QStringLiteral("path=root%2FAnn%2Fx+y%2B.jpg"));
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
  // partial file already holds what came so far.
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
      lag = std::max(lag, got - QFileInfo(target + QStringLiteral(".part")).size());
    };
    QVERIFY(test::await(client->downloadFile(false, target, "root/Ann/video.bin")));
    QCOMPARE(QFileInfo(target).size(), size);
    QCOMPARE(total, size);
    QVERIFY(reports > 20);
    QVERIFY2(biggestStep <= 4 * 1024 * 1024, qPrintable(QString::number(biggestStep)));
    QVERIFY2(lag <= 64 * 1024, qPrintable(QString::number(lag)));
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
    QCOMPARE(QDir(local("Ann-1")).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});
    QVERIFY(device->requests(QStringLiteral("/api/confirm")).isEmpty());
    QVERIFY(QFileInfo::exists(onDevice("Ann/big.bin")));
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

  // A disconnect lets the file in progress finish; the next one ends the run.
  void disconnectMidRun() {
    for (int i = 0; i < 3; ++i)
      writeFile(onDevice(QStringLiteral("Ann/f%1.txt").arg(i)), pattern(5000));
    connectClient();
    client->onFileProgress = [this](const QString&, qint64, qint64) {
      if (client->isConnected()) client->disconnect();
    };
    const SyncResult result =
        test::await(client->syncToLocal(false, dest, {QStringLiteral("Ann")}));
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Not connected")));
    QVERIFY(!result.success);
    QCOMPARE(result.downloadedFiles, 1);
    QCOMPARE(readFile(local("Ann-1/f0.txt")), pattern(5000));
    QCOMPARE(statuses.last(), QStringLiteral("Sync failed: Not connected"));
    QVERIFY(!client->baseUrl());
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
    options.address = QStringLiteral("127.0.0.4");
    test::DeviceStandIn other(options);
    QVERIFY(other.isRunning());
    other.setHandshakeStatus(404);
    usePort(first.port());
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
