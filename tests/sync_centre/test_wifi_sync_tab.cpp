// The local-network sync tab against a scripted mobile device bound to
// 127.0.0.1 inside the test. Discovery is pointed at loopback addresses only
// (the setting "wifi_sync_candidates"): it never reads the machine's networks.
#include <ui_engine/ui_app.h>

#include <QAbstractButton>
#include <QCborValue>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controller/wifi_sync_session.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "standins/http_standin.h"
#include "support/test_support.h"
#include "sync_centre/sync_fixture.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "utils/pending_work.h"
#include "view/sync/desktop_sync_screen.h"
#include "view/sync/sync_tab_view.h"
#include "view/sync/wifi_sync_tab.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;

namespace {

const QRegularExpression kLastSync(
    QStringLiteral("^Last sync: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// The mobile edition's transfer server as far as the tab needs it: two
// patient folders with three files in all.
struct DeviceScript {
  test::HttpStandIn http;
  QMap<QString, QByteArray> files{{QStringLiteral("patients/Ann/scan.pdf"), "PDF"},
                                  {QStringLiteral("patients/Ann/note.txt"), "NOTE"},
                                  {QStringLiteral("patients/Bob/x.png"), "PNG"}};
  QString refused;      // a download answered 500
  QStringList unsized;  // files the tree lists without a size
  int downloadDelayMs = 0;

  DeviceScript() {
    http.route(QStringLiteral("GET"), QStringLiteral("/api/handshake"), [](const auto&) {
      return test::ScriptedReply::json(
          json({{QStringLiteral("platform"), QStringLiteral("android")}}));
    });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/patients"), [](const auto&) {
      QJsonArray patients{QJsonObject{{QStringLiteral("name"), QStringLiteral("Ann")},
                                      {QStringLiteral("fileCount"), 1}},
                          QJsonObject{{QStringLiteral("name"), QStringLiteral("Bob")}}};
      return test::ScriptedReply::json(json({{QStringLiteral("patients"), patients}}));
    });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/tree"), [this](const auto&) {
      auto node = [this](const QString& folder, qint64 id) {
        QJsonArray list;
        for (auto it = files.begin(); it != files.end(); ++it)
          if (it.key().startsWith(QStringLiteral("patients/") + folder + QLatin1Char('/'))) {
            QJsonObject file{{QStringLiteral("path"), it.key()},
                             {QStringLiteral("size"), it.value().size()},
                             {QStringLiteral("patientId"), id}};
            if (unsized.contains(it.key())) file.remove(QStringLiteral("size"));
            list.append(file);
          }
        return QJsonObject{{QStringLiteral("path"), QStringLiteral("patients/") + folder},
                           {QStringLiteral("files"), list}};
      };
      QJsonObject root{{QStringLiteral("path"), QStringLiteral("patients")},
                       {QStringLiteral("subfolders"), QJsonArray{node(QStringLiteral("Ann"), 1),
                                                                 node(QStringLiteral("Bob"), 2)}}};
      return test::ScriptedReply::json(json({{QStringLiteral("tree"), root}}));
    });
    http.route(QStringLiteral("GET"), QStringLiteral("/api/download"),
               [this](const test::RecordedRequest& r) {
                 const QString path = r.queryValue(QStringLiteral("path"));
                 test::ScriptedReply reply;
                 reply.contentType = "application/octet-stream";
                 reply.delayMs = downloadDelayMs;
                 if (path == refused || !files.contains(path)) {
                   reply.status = path == refused ? 500 : 404;
                   return reply;
                 }
                 reply.body = files.value(path);
                 return reply;
               });
    http.route(QStringLiteral("POST"), QStringLiteral("/api/confirm"),
               [](const auto&) { return test::ScriptedReply::json("{}"); });
  }
  int requestsTo(const QString& path) const {
    int n = 0;
    for (const auto& r : http.requests())
      if (r.path == path) ++n;
    return n;
  }
};

}  // namespace

class WifiSyncTabTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DeviceScript> device;
  std::unique_ptr<ui::Navigator> nav;
  QPointer<WifiSyncTab> tab;
  QString picked;
  bool clientBuilt = false;

  QLineEdit* field() { return test::shown<QLineEdit>(tab, QStringLiteral("addressField")); }
  QPushButton* button(const char* name) {
    return test::shown<QPushButton>(tab, QString::fromLatin1(name));
  }
  QString pill() { return test::labelText(tab, QStringLiteral("statusPillText")); }
  QStringList chips(const char* name) {
    QStringList out;
    for (QPushButton* chip : tab->findChildren<QPushButton*>(QString::fromLatin1(name)))
      if (chip->isVisible()) out << chip->text();
    return out;
  }
  void chooseDestination(const QString& path) {
    picked = path;
    test::clickOn(button("browseButton"));
    QTRY_COMPARE(tab->destinationPath(), path);
  }
  void connectTo(const QString& typed) {
    field()->setText(typed);
    test::clickOn(button("connectButton"));
    QTRY_COMPARE(pill(), QStringLiteral("Connected"));
    QTRY_COMPARE(test::labelText(tab, QStringLiteral("selectionCount")),
                 QStringLiteral("2 of 2 selected"));
  }

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    messages::snackBarDurationMs() = 60000;
    AppStores::instance().provide<WifiSyncSession>([] { return new WifiSyncSession; });
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [this](const QString& method, const QCborValue&) -> QCborValue {
                        if (method != QLatin1String("getDirectoryPath")) return {};
                        return picked.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(picked);
                      });
  }

  void init() {
    device = std::make_unique<DeviceScript>();
    qputenv("VEXO_WIFI_SYNC_PORT", QByteArray::number(device->http.port()));
    // Discovery probes only these (loopback) addresses.
    qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.1");
    AppSettings::instance().reload();
    // The client reads its port from the setting once it is built; the
    // interface-only client of an earlier build always answers 8765.
    clientBuilt = WifiSyncClient::port() == device->http.port();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1000, 1400);
    tab = new WifiSyncTab;
    nav->push(tab);
    nav->show();
    QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
    picked.clear();
  }

  void cleanup() {
    // The session is the app's: each test starts with a fresh one.
    AppStores::instance().get<WifiSyncSession>().end();
    nav.reset();
    device.reset();
  }

  void startsDisconnected() {
    QCOMPARE(pill(), QStringLiteral("Not Connected"));
    QCOMPARE(test::labelText(tab, QStringLiteral("statusLine")), QStringLiteral("Not connected"));
    QCOMPARE(field()->placeholderText(), QStringLiteral("Enter mobile IP (e.g., 192.168.1.100)"));
    QVERIFY(!button("disconnectButton"));
    QVERIFY(!test::shown(tab, QStringLiteral("foldersSection")));
    QVERIFY(!test::shown(tab, QStringLiteral("progressCard")));
    QVERIFY(!button("startButton")->isEnabled());
    // A destination alone does not allow a start.
    QTemporaryDir target;
    chooseDestination(target.path());
    QVERIFY(!button("startButton")->isEnabled());
  }

  void blankConnectDoesNothing() {
    for (const QString& typed : {QString(), QStringLiteral("   \t ")}) {
      field()->setText(typed);
      test::clickOn(button("connectButton"));
      // _connect returns before its first await for a blank address: its
      // status line would have read "Connecting..." by now otherwise.
      QCOMPARE(tab->statusMessage(), QStringLiteral("Not connected"));
    }
    QCOMPARE(device->http.requests().size(), 0);
  }

  void connectSelectsAllAndSelectionDrivesStart() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    connectTo(QStringLiteral("127.0.0.1"));
    QCOMPARE(chips("folderChip"), QStringList({"Ann 1 file", "Bob 0 files"}));
    QVERIFY(button("disconnectButton"));
    QVERIFY(!button("startButton")->isEnabled());  // no destination yet
    QTemporaryDir target;
    chooseDestination(target.path());
    QVERIFY(button("startButton")->isEnabled());

    test::clickOn(button("clearButton"));
    QCOMPARE(test::labelText(tab, QStringLiteral("selectionCount")),
             QStringLiteral("0 of 2 selected"));
    QVERIFY(!button("startButton")->isEnabled());
    test::clickOn(button("selectAllButton"));
    QCOMPARE(test::labelText(tab, QStringLiteral("selectionCount")),
             QStringLiteral("2 of 2 selected"));
    QVERIFY(button("startButton")->isEnabled());
    QPushButton* bob = nullptr;
    for (QPushButton* chip : tab->findChildren<QPushButton*>(QStringLiteral("folderChip")))
      if (chip->isVisible() && chip->text().startsWith(QStringLiteral("Bob"))) bob = chip;
    test::clickOn(bob);
    QCOMPARE(tab->selectedPatients(), QStringList({"Ann"}));

    test::clickOn(button("disconnectButton"));
    QCOMPARE(pill(), QStringLiteral("Not Connected"));
    QCOMPARE(test::labelText(tab, QStringLiteral("statusLine")), QStringLiteral("Disconnected"));
    QVERIFY(!test::shown(tab, QStringLiteral("foldersSection")));
    QVERIFY(!button("startButton")->isEnabled());
    QCOMPARE(tab->selectedPatients(), QStringList({"Ann"}));  // kept while disconnected
    // A later connect selects every folder again.
    connectTo(QStringLiteral("127.0.0.1"));
    QCOMPARE(tab->selectedPatients(), QStringList({"Ann", "Bob"}));
  }

  // Connect trims the field; Enter passes the text as typed.
  void trimmedByConnectAsTypedByEnter() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    const QString port = QString::number(device->http.port());
    field()->setText(QStringLiteral(" 127.0.0.1 "));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_COMPARE(tab->client().baseUrl().value_or(QString()),
                 QStringLiteral("http:// 127.0.0.1 :") + port);
    QTRY_VERIFY(tab->statusMessage().startsWith(QStringLiteral("Connection failed")));
    QCOMPARE(pill(), QStringLiteral("Not Connected"));
    connectTo(QStringLiteral(" 127.0.0.1 "));
    QCOMPARE(tab->client().baseUrl().value_or(QString()),
             QStringLiteral("http://127.0.0.1:") + port);
  }

  void discoveredAddressConnects() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    test::clickOn(button("discoverButton"));
    QTRY_COMPARE(chips("deviceChip"), QStringList({"127.0.0.1"}));
    QVERIFY(!tab->isScanning());
    QVERIFY(!test::shown(tab, QStringLiteral("veil")));
    test::clickOn(tab->findChildren<QPushButton*>(QStringLiteral("deviceChip")).constLast());
    QCOMPARE(field()->text(), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(pill(), QStringLiteral("Connected"));
  }

  void successfulRunShowsSummaryAndLastSync() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->downloadDelayMs = 150;  // long enough for the progress card to be seen
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    test::clickOn(button("startButton"));
    QTRY_VERIFY(test::shown(tab, QStringLiteral("progressCard")));
    QVERIFY(!button("startButton")->isEnabled());
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Downloaded 3 of 3 files (10 bytes)"));
    QCOMPARE(test::snackOn(nav.get()).kind, QString());  // the dark bar
    QVERIFY(!test::shown(tab, QStringLiteral("progressCard")));
    QVERIFY(kLastSync.match(test::labelText(tab, QStringLiteral("lastSyncText"))).hasMatch());
    QCOMPARE(device->requestsTo(QStringLiteral("/api/confirm")), 0);  // delete-after is off
  }

  void runWithFailedFilesIsRed() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->refused = QStringLiteral("patients/Bob/x.png");
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    test::clickOn(button("startButton"));
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Downloaded 2 of 3 files (7 bytes); 1 file failed"));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("failure"));
    QVERIFY(!test::shown(tab, QStringLiteral("lastSyncLine")));
  }

  // Files that end within moments of each other (and their pieces) move the
  // progress at most every 100 ms while the run is on its way; the last
  // file's end is shown all the same.
  void progressIsDrawnAtMostEveryTenthOfASecond() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->files.clear();
    const int count = 40;
    for (int i = 0; i < count; ++i)
      device->files.insert(QStringLiteral("patients/Ann/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                           QByteArray(i == 7 ? 4 << 20 : 2048, char('a' + i % 26)));
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    auto* bar = tab->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    QList<qint64> movedAt;  // while the run is on its way
    QElapsedTimer clock;
    clock.start();
    connect(bar, &QProgressBar::valueChanged, this, [&] {
      if (tab->isSyncing()) movedAt << clock.elapsed();
    });
    test::clickOn(button("startButton"));
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Downloaded 40 of 40 files (4.1 MB)"));
    QVERIFY(!movedAt.isEmpty());
    // The run's end ("Sync complete") is shown at once; every move before
    // it waited its turn.
    for (int i = 1; i + 1 < movedAt.size(); ++i)
      QVERIFY2(
          movedAt.at(i) - movedAt.at(i - 1) >= 90,
          qPrintable(
              QStringLiteral("moved at %1 and %2 ms").arg(movedAt.at(i - 1)).arg(movedAt.at(i))));
    QCOMPARE(bar->value(), 1000);
    QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("progressCount"))->text(),
             QStringLiteral("40 / 40"));
    QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("progressFile"))->toolTip(),
             QStringLiteral("f39.bin"));
  }

  // While a run is on its way its device cannot change: Connect, Enter, the
  // address chips and Discover are off. Cancel and Disconnect stop it: no
  // partial file, no delete on the device.
  // The user's own Cancel is told as a cancel, in the dark bar; a lost
  // connection as a failure, in red.
  void runKeepsItsDevice_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("cancel") << "cancelSyncButton"
                            << "Sync cancelled. Downloaded 0 of 3 files (0.0 MB)"
                            << ""
                            << "Sync cancelled: 0/3 files";
    QTest::newRow("disconnect") << "disconnectButton"
                                << "Sync failed: Not connected"
                                << "failure"
                                << "Sync failed: Not connected";
  }
  void runKeepsItsDevice() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    QFETCH(QString, stop);
    QFETCH(QString, snack);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    test::clickOn(button("discoverButton"));
    QTRY_COMPARE(chips("deviceChip"), QStringList({"127.0.0.1"}));
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    auto* deleteAfter = tab->findChild<QAbstractButton*>(QStringLiteral("deleteAfterSwitch"));
    QVERIFY(deleteAfter);
    deleteAfter->setChecked(true);
    device->downloadDelayMs = 500;
    test::clickOn(button("startButton"));
    QTRY_VERIFY(device->requestsTo(QStringLiteral("/api/download")) >= 1);
    QPushButton* chip = tab->findChildren<QPushButton*>(QStringLiteral("deviceChip")).constLast();
    QVERIFY(!button("connectButton")->isEnabled());
    QVERIFY(!field()->isEnabled());
    QVERIFY(!button("discoverButton")->isEnabled());
    QVERIFY(!chip->isEnabled());
    const int handshakes = device->requestsTo(QStringLiteral("/api/handshake"));
    test::clickOn(button("connectButton"));
    QTest::keyClick(field(), Qt::Key_Return);
    test::clickOn(chip);
    test::clickOn(button("discoverButton"));
    QVERIFY(!tab->isScanning());

    test::clickOn(button(qPrintable(stop)));
    QTRY_COMPARE(test::snackOn(nav.get()).text, snack);
    QCOMPARE(test::snackOn(nav.get()).kind, kind);
    QCOMPARE(test::labelText(tab, QStringLiteral("statusLine")), status);
    QCOMPARE(device->requestsTo(QStringLiteral("/api/handshake")), handshakes);
    QCOMPARE(device->requestsTo(QStringLiteral("/api/confirm")), 0);
    QDirIterator files(target.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    QVERIFY(!tab->isSyncing());
    QVERIFY(button("connectButton")->isEnabled());
    QVERIFY(field()->isEnabled());
  }

  // On a small screen the progress card starts below the fold: a run
  // brings it, Cancel included, into view.
  void runningSyncIsInView() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    nav->resize(1280, 720);
    device->downloadDelayMs = 3000;
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    auto* scroll = tab->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QPushButton* cancel = tab->findChild<QPushButton*>(QStringLiteral("cancelSyncButton"));
    QVERIFY(cancel);
    auto inView = [&](QWidget* widget) {
      const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
      return widget->isVisible() && scroll->viewport()->rect().contains(at);
    };
    // The main action is in view without scrolling, whatever the height
    // left to the tab.
    auto inTab = [&](QWidget* widget) {
      const QRect at(widget->mapTo(tab, QPoint(0, 0)), widget->size());
      return widget->isVisible() && tab->rect().contains(at);
    };
    QVERIFY(inTab(button("startButton")));
    nav->resize(1280, 420);
    QTRY_VERIFY(inTab(button("startButton")));
    nav->resize(1280, 720);
    QTRY_VERIFY(inTab(button("startButton")));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    test::clickOn(button("startButton"));
    QTRY_VERIFY(inView(tab->findChild<QWidget*>(QStringLiteral("progressCard"))));
    QVERIFY(inView(cancel));
    // Still so once the card names the file coming in.
    QTRY_VERIFY(tab->findChild<QLabel*>(QStringLiteral("progressFile"))->isVisible());
    QVERIFY(inView(tab->findChild<QWidget*>(QStringLiteral("progressCard"))));
    QVERIFY(inView(cancel));
    test::clickOn(cancel);
    QTRY_VERIFY(!tab->isSyncing());
  }

  // Leaving the page does not end a run: it goes on while the doctor is
  // elsewhere, a page opened meanwhile shows its progress, its end is told
  // on whatever page is shown, and the page opened again shows how it
  // ended, with the folder chosen.
  void aRunGoesOnWhenThePageIsLeft() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->downloadDelayMs = 400;  // a slow phone
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    test::clickOn(button("startButton"));
    QTRY_VERIFY(device->requestsTo(QStringLiteral("/api/download")) >= 1);
    auto* home = new QLabel(QStringLiteral("Home"));
    nav->pushReplacement(home);
    QTRY_VERIFY(!tab);
    // The sync centre opened mid-run opens on the phone's tab, with the run's
    // progress (not on the cloud tab, where nothing says a run goes on).
    QPointer<DesktopSyncScreen> centre(new DesktopSyncScreen);
    nav->pushReplacement(centre);
    QCOMPARE(centre->currentIndex(), 1);
    QVERIFY(qobject_cast<WifiSyncTab*>(centre->tabView()->current()));
    QVERIFY(test::shown(centre, QStringLiteral("progressCard")));
    // Back on the page mid-run: its progress.
    tab = new WifiSyncTab;
    nav->pushReplacement(tab);
    QVERIFY(tab->isSyncing());
    QVERIFY(test::shown(tab, QStringLiteral("progressCard")));
    QCOMPARE(pill(), QStringLiteral("Connected"));
    QCOMPARE(tab->destinationPath(), target.path());
    QVERIFY(!button("startButton")->isEnabled());
    nav->pushReplacement(new QLabel(QStringLiteral("Home")));
    QTRY_VERIFY(!tab);
    // The end, told over the page shown.
    QTRY_COMPARE(test::snackOn(nav.get()).text,
                 QStringLiteral("Downloaded 3 of 3 files (10 bytes)"));
    QCOMPARE(device->requestsTo(QStringLiteral("/api/download")), 3);
    QStringList arrived;
    for (QDirIterator it(target.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
      arrived << QFileInfo(it.next()).fileName();
    arrived.sort();
    QCOMPARE(arrived, QStringList({"note.txt", "scan.pdf", "x.png"}));
    // Once the run has ended the centre opens as before, on the cloud tab.
    centre = new DesktopSyncScreen;
    nav->pushReplacement(centre);
    QCOMPARE(centre->currentIndex(), 0);
    // Opened again: how it ended.
    tab = new WifiSyncTab;
    nav->pushReplacement(tab);
    QVERIFY(!test::shown(tab, QStringLiteral("progressCard")));
    QCOMPARE(test::labelText(tab, QStringLiteral("lastResultText")),
             QStringLiteral("Downloaded 3 of 3 files (10 bytes)"));
    QVERIFY(kLastSync.match(test::labelText(tab, QStringLiteral("lastSyncText"))).hasMatch());
  }

  // A result that says what stayed on the phone, and why, stays: in a bar
  // with a close button, and in the tab until the next run.
  void whatStayedOnThePhoneStays() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->unsized = {QStringLiteral("patients/Ann/note.txt")};
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    tab->findChild<QAbstractButton*>(QStringLiteral("deleteAfterSwitch"))->setChecked(true);
    test::clickOn(button("startButton"));
    QTRY_VERIFY(test::snackOn(nav.get()).text.contains(QStringLiteral("1 stayed on the phone: ")));
    const QString told = test::snackOn(nav.get()).text;
    QVERIFY2(told.startsWith(QStringLiteral("Downloaded 3 of 3 files")), qPrintable(told));
    QCOMPARE(test::snackOn(nav.get()).kind, QStringLiteral("success"));
    QWidget* bar = nullptr;
    for (QWidget* shown : nav->findChildren<QWidget*>(QStringLiteral("SnackBar")))
      if (shown->isVisible()) bar = shown;
    QVERIFY(bar);
    QVERIFY(bar->findChild<QWidget*>(QStringLiteral("snackClose")));
    QCOMPARE(test::labelText(tab, QStringLiteral("lastResultText")), told);
  }

  // While a run is on its way, the logout and the window's close ask first.
  void aRunningSyncIsPendingWork() {
    if (!clientBuilt) QSKIP("the local-network client is not in this build yet");
    device->downloadDelayMs = 400;
    connectTo(QStringLiteral("127.0.0.1"));
    QTemporaryDir target;
    chooseDestination(target.path());
    QVERIFY(!PendingWork::any());
    test::clickOn(button("startButton"));
    QTRY_VERIFY(tab->isSyncing());
    QVERIFY(PendingWork::any());
    QCoro::Task<bool> leaving =
        PendingWork::finishAll(PendingWork::Reason::logout, std::chrono::seconds(30));
    AppConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = nav->findChild<AppConfirmDialog*>(
                     QStringLiteral("PhoneSyncRunningDialog"))) != nullptr);
    QCOMPARE(dialog->titleText(), QStringLiteral("Phone sync still running"));
    dialog->cancelButton()->click();
    QTRY_VERIFY(leaving.isReady());
    QVERIFY(!test::await(std::move(leaving)));
    QVERIFY(tab->isSyncing());
    QTRY_VERIFY(!tab->isSyncing());
    QVERIFY(!PendingWork::any());
  }
};

QTEST_MAIN(WifiSyncTabTest)
#include "test_wifi_sync_tab.moc"
