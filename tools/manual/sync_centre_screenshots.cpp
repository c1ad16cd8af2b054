// Pictures of the sync centre (page 3) inside the main view: both layouts,
// both tabs, the confirmation dialog and the local-network tab connected to a
// scripted device on 127.0.0.1 and during a run; for a look, not a check:
// into VEXO_SCREENSHOT_DIR, else ./sync-shots. The waits let animations end;
// they have no signal to wait for. Run by hand: tools/run_manual.sh.
#include <QApplication>
#include <QCborValue>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/look/messages.h"
#include "home_fixture.h"
#include "standins/http_standin.h"
#include "utils/app_settings.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/home/shell/modern_header.h"
#include "view/sync/desktop_sync_screen.h"
#include "view/sync/wifi_sync_tab.h"
#include "wifi_sync/wifi_sync_client.h"

using namespace vexo;

class SyncCentreScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  QString dir;

  void save(QWidget& w, const QString& name) {
    QTest::qWait(450);  // a picture: animations have no end signal to wait for
    w.grab().save(dir + "/" + name + ".png");
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  template <class T = QPushButton>
  static T* visible(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromLatin1(name)))
      if (child->isVisible()) return child;
    return nullptr;
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    env = std::make_unique<test::HomeEnv>();
    messages::snackBarDurationMs() = 60000;
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/sync-shots");
    QDir().mkpath(dir);
    // A fixed folder rather than a fresh temporary one: the screens show its
    // path, and two runs should draw the same pictures.
    const QString path = QDir::tempPath() + QStringLiteral("/vexo-screenshots/Case Vault export");
    QDir().mkpath(path);
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [path](const QString&, const QCborValue&) -> QCborValue { return path; });
  }
  void cleanupTestCase() { env.reset(); }

  void screenshots() {
    // A device on loopback: two patient folders, a slow download for the run.
    test::HttpStandIn device;
    device.script(QStringLiteral("GET"), QStringLiteral("/api/handshake"),
                  test::ScriptedReply::json(R"({"platform":"android"})"));
    device.script(
        QStringLiteral("GET"), QStringLiteral("/api/patients"),
        test::ScriptedReply::json(
            R"({"patients":[{"name":"Ann Smith","fileCount":12},{"name":"Bob Jones","fileCount":3},{"name":"Carla Diaz","fileCount":1}]})"));
    device.script(
        QStringLiteral("GET"), QStringLiteral("/api/tree"),
        test::ScriptedReply::json(
            R"({"tree":{"path":"patients","subfolders":[{"path":"patients/Ann Smith","files":[{"path":"patients/Ann Smith/scan-2025-03-07.pdf","size":1024,"patientId":7}]}]}})"));
    test::ScriptedReply slow;
    slow.body = QByteArray(1024, 'x');
    slow.contentType = "application/pdf";
    slow.delayMs = 4000;
    device.script(QStringLiteral("GET"), QStringLiteral("/api/download"), slow);
    qputenv("VEXO_WIFI_SYNC_PORT", QByteArray::number(device.port()));
    qputenv("VEXO_WIFI_SYNC_CANDIDATES", "127.0.0.1");
    AppSettings::instance().reload();

    ui::Navigator nav;
    nav.resize(1600, 900);
    auto* view = new DesktopMainView;
    nav.push(view);
    nav.show();
    env->drive().updatePage(3);
    QTRY_VERIFY_WITH_TIMEOUT(nav.findChild<DesktopSyncScreen*>(), 10000);
    auto* screen = nav.findChild<DesktopSyncScreen*>();
    // The storage figures arrive on their own (until then the header shows
    // "0/0 GB"); the picture shows them loaded.
    QTRY_VERIFY_WITH_TIMEOUT(view->header()->storageText()->text() != QLatin1String("0/0 GB"),
                             10000);
    save(nav, "1-wide-cloud");
    click(visible(screen, "browseButton"));
    QTest::qWait(200);
    save(nav, "2-wide-cloud-folder");
    click(visible(screen, "startButton"));
    save(nav, "3-confirm-dialog");
    nav.dismissTop();
    click(visible(screen, "sidebarItem1"));
    // The tab slides in; the picture shows it in place.
    QTRY_VERIFY(screen->findChild<WifiSyncTab*>() &&
                screen->findChild<WifiSyncTab*>()->pos() == QPoint(0, 0));
    save(nav, "4-wide-wifi");

    nav.resize(1200, 820);
    save(nav, "5-compact-wifi");
    click(visible(screen, "tabButton0"));
    save(nav, "6-compact-cloud");

    nav.resize(1600, 1100);
    click(visible(screen, "sidebarItem1"));
    QTest::qWait(400);
    auto* field = visible<QLineEdit>(screen, "addressField");
    field->setText(QStringLiteral("127.0.0.1"));
    click(visible(screen, "connectButton"));
    QTest::qWait(800);
    click(visible(screen, "browseButton"));
    save(nav, "7-wifi-connected");
    click(visible(screen, "startButton"));
    QTest::qWait(800);
    save(nav, "8-wifi-running");
  }
};

QTEST_MAIN(SyncCentreScreenshots)
#include "sync_centre_screenshots.moc"
