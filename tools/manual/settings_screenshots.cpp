// Pictures of the settings page (page 6) inside the main view, wide and
// narrow, and of its logout and delete confirmations, for a look, not a
// check: into VEXO_SCREENSHOT_DIR, else ./settings-shots. The waits let
// animations end; they have no signal to wait for. Run by hand:
// tools/run_manual.sh.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "home_fixture.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/home/shell/modern_header.h"
#include "view/settings/desktop_settings_page.h"

using namespace vexo;

class SettingsScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  QString dir;

  void save(QWidget& w, const QString& name) {
    QTest::qWait(400);  // a picture: animations have no end signal to wait for
    w.grab().save(dir + "/" + name + ".png");
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    env = std::make_unique<test::HomeEnv>();
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/settings-shots");
    QDir().mkpath(dir);
  }
  void cleanupTestCase() { env.reset(); }

  void screenshots() {
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kUserName),
                                            QStringLiteral("dr.who@clinic.example"));
    SharedPreferences::instance().setString(
        QString::fromLatin1(prefs::kCloudSyncPath),
        QStringLiteral("/home/doctor/Documents/Vexo Case Vault/Clinic records synchronised "
                       "from the cloud/2024 and later/cardiology and internal medicine"));
    ui::Navigator nav;
    nav.resize(1280, 720);
    auto* view = new DesktopMainView;
    nav.push(view);
    nav.show();
    env->drive().updatePage(6);
    QTRY_VERIFY_WITH_TIMEOUT(nav.findChild<DesktopSettingsPage*>(), 10000);
    auto* page = nav.findChild<DesktopSettingsPage*>();
    // The storage figures arrive on their own (until then the header shows
    // "0/0 GB"); the picture shows them loaded.
    QTRY_VERIFY_WITH_TIMEOUT(view->header()->storageText()->text() != QLatin1String("0/0 GB"),
                             10000);
    save(nav, "1-wide");
    page->showLogoutDialog();
    save(nav, "3-logout-dialog");
    nav.dismissTop();
    page->showDeleteAccountDialog();
    save(nav, "4-delete-dialog");
    nav.dismissTop();

    // The page alone at a width below the switch: the cards stacked.
    ui::Navigator narrow;
    narrow.resize(700, 900);
    auto* alone = new DesktopSettingsPage;
    narrow.push(alone);
    narrow.show();
    save(narrow, "2-narrow");
  }
};

QTEST_MAIN(SettingsScreenshots)
#include "settings_screenshots.moc"
