// The phone sync's session against the mobile-device stand-in, on loopback
// addresses only: what it holds after a connect, and what a run on its way
// lets through.
#include <QTemporaryDir>
#include <QTest>

#include "controller/wifi_sync_session.h"
#include "support/test_support.h"
#include "wifi_sync/phone_fixture.h"

using namespace vexo;
using test::filesUnder;
using test::writeFile;

class TestWifiSyncSession : public QObject, test::PhoneFixture {
  Q_OBJECT

  std::unique_ptr<WifiSyncSession> session;

  void connectDevice() {
    test::await(session->connectTo(QStringLiteral("127.0.0.1")));
    QVERIFY(session->isConnected());
  }

 private slots:
  void initTestCase() { isolatePhoneSync(); }

  void init() {
    startPhone({"Ann/a.bin", "Ann/b.bin", "Bob/c.bin"}, 64 * 1024);
    session = std::make_unique<WifiSyncSession>();
  }

  void cleanup() {
    session.reset();
    stopPhone();
  }

  // A connect lists the device's folders and selects them all; a run pulls
  // them in and stamps the last sync.
  void connectThenRun() {
    QCOMPARE(session->statusMessage(), QStringLiteral("Not connected"));
    QVERIFY(!test::await(session->run(dest)));  // not connected: nothing starts
    connectDevice();
    QCOMPARE(session->statusMessage(), QStringLiteral("Connected to android device"));
    QCOMPARE(session->selectedPatients(), QStringList({"Ann", "Bob"}));
    session->toggle(QStringLiteral("Bob"));
    const std::optional<SyncResult> result = test::await(session->run(dest));
    QVERIFY(result);
    QVERIFY(result->success);
    QCOMPARE(result->downloadedFiles, 2);
    QVERIFY(!session->isSyncing());
    QVERIFY(session->lastSync());
    QCOMPARE(filesUnder(dest).size(), 2);
    QCOMPARE(session->syncedCount(), 2);
  }

  // Each run counts its own files from none, and a file counts once it is
  // stored: while the next one is still coming in, not after it.
  void eachRunCountsItsOwnStoredFiles() {
    connectDevice();
    QVERIFY(test::await(session->run(dest))->success);
    QCOMPARE(session->syncedCount(), 3);
    QCOMPARE(session->totalCount(), 3);

    device->setTrickle(1024, 10);  // each 64 KiB file takes over half a second
    const qint64 before = device->bytesSent();
    qint64 sentWhenFirstCounted = -1;
    connect(session.get(), &WifiSyncSession::changed, this, [&] {
      if (sentWhenFirstCounted < 0 && session->syncedCount() == 1)
        sentWhenFirstCounted = device->bytesSent() - before;
    });
    QCoro::Task<std::optional<SyncResult>> second = session->run(dest);
    QVERIFY(session->isSyncing());
    QCOMPARE(session->syncedCount(), 0);
    QCOMPARE(session->totalCount(), 0);
    QTRY_COMPARE(session->totalCount(), 3);
    // The first file is counted as soon as it is stored, while the second
    // one still comes in.
    QTRY_VERIFY(sentWhenFirstCounted >= 0);
    QVERIFY2(sentWhenFirstCounted < 2 * 64 * 1024,
             qPrintable(QString::number(sentWhenFirstCounted)));
    QVERIFY(test::await(std::move(second))->success);
    QCOMPARE(session->syncedCount(), 3);
  }

  // What the user may do while a run is on its way, with "delete after" on.
  void duringARun_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("outcomeShown");
    QTest::addColumn<QString>("error");  // "" for a whole run
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("deletes");
    QTest::newRow("cancel") << "cancel" << true << "Cancelled by the user" << true << 0;
    QTest::newRow("disconnect") << "disconnect" << true << "Not connected" << false << 0;
    // The run stays with its device: these are refused and the run ends whole.
    QTest::newRow("a second connect") << "connect" << true << "" << true << 3;
    QTest::newRow("a discovery") << "discover" << true << "" << true << 3;
    // The screen went: nobody hears the outcome, and everything is forgotten.
    QTest::newRow("end") << "end" << false << "" << false << 0;
  }
  void duringARun() {
    QFETCH(QString, action);
    QFETCH(bool, outcomeShown);
    QFETCH(QString, error);
    QFETCH(bool, connected);
    QFETCH(int, deletes);
    connectDevice();
    session->setDeleteAfterSync(true);
    device->setTrickle(4096, 10);
    const int handshakes = device->requests(QStringLiteral("/api/handshake")).size();
    QCoro::Task<std::optional<SyncResult>> running = session->run(dest);
    QVERIFY(session->isSyncing());
    QTRY_VERIFY(device->bytesSent() > 0);

    if (action == QLatin1String("cancel")) {
      session->cancel();
    } else if (action == QLatin1String("disconnect")) {
      session->disconnectDevice();
    } else if (action == QLatin1String("connect")) {
      QCoro::Task<void> refused = session->connectTo(QStringLiteral("127.0.0.1"));
      QVERIFY(session->statusMessage() != QStringLiteral("Connecting..."));
      test::await(std::move(refused));
    } else if (action == QLatin1String("discover")) {
      QCoro::Task<void> refused = session->discover();
      QVERIFY(!session->isScanning());
      test::await(std::move(refused));
    } else {
      session->end();
    }
    const std::optional<SyncResult> result = test::await(std::move(running));

    QCOMPARE(result.has_value(), outcomeShown);
    if (result) {
      QCOMPARE(result->error.value_or(QString()), error);
      QCOMPARE(result->success, error.isEmpty());
    }
    QVERIFY(!session->isSyncing());
    QCOMPARE(session->isConnected(), connected);
    QCOMPARE(device->requests(QStringLiteral("/api/handshake")).size(), handshakes);
    QCOMPARE(device->deletesReceived().size(), deletes);
    // A stopped run leaves no partial file behind (the writer drops it when
    // it comes to it: the stop does not wait for the disk).
    QTRY_COMPARE(filesUnder(dest).size(), deletes);
    if (action == QLatin1String("end")) {
      QCOMPARE(session->selectedPatients(), QStringList());
      QVERIFY(!session->deleteAfterSync());
      QCOMPARE(session->statusMessage(), QStringLiteral("Not connected"));
    }
  }

  // Only the newest connect counts: an earlier handshake that fails late
  // changes nothing of the connection made since.
  void newestConnectWins() {
    WifiSyncClient::setTimeouts({300, 300});
    QTemporaryDir otherRoot;
    writeFile(otherRoot.path() + QStringLiteral("/Cy/d.bin"), "d");
    test::DeviceStandIn second(
        phoneOptions(otherRoot.path(), QStringLiteral("127.0.0.2"), device->port()));
    QVERIFY(second.isRunning());
    device->setSilent(true);
    QCoro::Task<void> first = session->connectTo(QStringLiteral("127.0.0.1"));
    test::await(session->connectTo(QStringLiteral("127.0.0.2")));
    test::await(std::move(first));
    QVERIFY(session->isConnected());
    QCOMPARE(session->statusMessage(), QStringLiteral("Connected to android device"));
    QCOMPARE(session->selectedPatients(), QStringList({"Cy"}));
    QVERIFY(session->client().baseUrl().value_or(QString()).contains(QStringLiteral("127.0.0.2")));
  }
};

QTEST_GUILESS_MAIN(TestWifiSyncSession)
#include "test_wifi_sync_session.moc"
