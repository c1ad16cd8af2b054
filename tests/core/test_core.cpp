// Start-up pieces, the root's stores, the splash routing and the token store.
#include <ui_engine/ui_app.h>

#include <QTest>

#include "controller/drive_provider.h"
#include "main/app_stores.h"
#include "main/my_app.h"
#include "main/startup.h"
#include "services/api/network_repository.h"
#include "services/audio/audio_processing_manager.h"
#include "services/auth/token_store.h"
#include "support/test_support.h"
#include "utils/shared_preferences.h"
#include "view/init_screen/splash.h"

using namespace vexo;

class CoreTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    Splash::delayMs() = 50;
  }

  void init() {
    SharedPreferences::instance().clear();
    TokenStore::instance().resetForTest();
  }

  void baseUrlGetsExactlyOneTrailingSlash_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no slash") << "https://api.example.test"
                              << "https://api.example.test/";
    QTest::newRow("slash") << "https://api.example.test/"
                           << "https://api.example.test/";
    QTest::newRow("path") << "http://127.0.0.1:8080/base"
                          << "http://127.0.0.1:8080/base/";
  }
  void baseUrlGetsExactlyOneTrailingSlash() {
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(startup::resolveApiBaseUrl(setting), expected);
  }

  void storesAreMadeOnFirstLookupOnly() {
    AppStores::instance().reset();
    MyApp app(nullptr);
    app.provideStores();
    QVERIFY(!AppStores::instance().created<DriveProvider>());
    QVERIFY(!AppStores::instance().created<NetworkRepository>());
    DriveProvider& drive = AppStores::instance().get<DriveProvider>();
    QCOMPARE(&AppStores::instance().get<DriveProvider>(), &drive);  // one for the process
    QVERIFY(!AppStores::instance().created<NetworkRepository>());
    QVERIFY(AppStores::instance().get<AudioProcessingManager>().jobs().isEmpty());
    AppStores::instance().reset();
  }

  // The splash leads to the main view only with a complete stored session.
  void splashRouting_data() {
    QTest::addColumn<QVariant>("loggedIn");
    QTest::addColumn<QVariant>("doctorId");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("target");
    QTest::newRow("complete") << QVariant(true) << QVariant(7) << "jwt"
                              << "DesktopMainView";
    QTest::newRow("no token") << QVariant(true) << QVariant(7) << ""
                              << "DesktopLogin";
    QTest::newRow("not kept") << QVariant(false) << QVariant(7) << "jwt"
                              << "DesktopLogin";
    QTest::newRow("flag absent") << QVariant() << QVariant(7) << "jwt"
                                 << "DesktopLogin";
    QTest::newRow("no doctor") << QVariant(true) << QVariant() << "jwt"
                               << "DesktopLogin";
  }
  void splashRouting() {
    QFETCH(QVariant, loggedIn);
    QFETCH(QVariant, doctorId);
    QFETCH(QString, token);
    QFETCH(QString, target);
    test::FakeSecretStore secrets;
    if (!token.isEmpty()) secrets.values["server_jwt"] = token;
    auto& prefs = SharedPreferences::instance();
    if (loggedIn.isValid()) prefs.setBool(prefs::kLoggedIn, loggedIn.toBool());
    if (doctorId.isValid()) prefs.setInt(prefs::kDoctorId, doctorId.toInt());

    test::LogCapture log;
    ui::Navigator nav;
    nav.resize(800, 600);
    nav.show();
    auto* splash = new Splash;
    nav.push(splash);
    QTRY_COMPARE(nav.top()->objectName(), target);
    QCOMPARE(nav.depth(), 1);  // replaced, not covered
    QVERIFY(log.indexOf("SPLASH") >= 0);
    QCOMPARE(log.contains("User already logged in"), target == "DesktopMainView");
  }

  void splashWaitsItsDelayBeforeNavigating() {
    test::FakeSecretStore secrets;
    Splash::delayMs() = 400;
    ui::Navigator nav;
    nav.show();
    auto* splash = new Splash;
    nav.push(splash);
    QTest::qWait(250);
    QCOMPARE(nav.top(), splash);
    QTRY_COMPARE(nav.top()->objectName(), QStringLiteral("DesktopLogin"));
    Splash::delayMs() = 50;
  }

  void tokenStoreHydratesOnceAndRetriesAfterAFailure() {
    test::FakeSecretStore secrets;
    secrets.values["server_jwt"] = "stored";
    secrets.failReads = true;
    bool threw = false;
    try {
      test::await(TokenStore::instance().hydrate());
    } catch (const std::exception&) {
      threw = true;
    }
    QVERIFY(threw);
    QVERIFY(!TokenStore::instance().hydrated());
    secrets.failReads = false;
    test::await(TokenStore::instance().hydrate());
    QCOMPARE(TokenStore::instance().token().value_or(""), QStringLiteral("stored"));
    secrets.values["server_jwt"] = "changed";
    test::await(TokenStore::instance().hydrate());  // once only
    QCOMPARE(TokenStore::instance().token().value_or(""), QStringLiteral("stored"));

    test::await(TokenStore::instance().setToken("new"));
    QCOMPARE(secrets.values["server_jwt"], QStringLiteral("new"));
    // A late refusal of an older token leaves the newer one alone.
    test::await(TokenStore::instance().clearIfCurrent(QStringLiteral("stored")));
    QCOMPARE(TokenStore::instance().token().value_or(""), QStringLiteral("new"));
    test::await(TokenStore::instance().clearIfCurrent(QStringLiteral("new")));
    QVERIFY(!TokenStore::instance().token());
    QVERIFY(!secrets.values.count("server_jwt"));
  }

  // Start-up reads the token early; the backend client's hydrate collects
  // that read, its value or its failure, and a failed read is tried again.
  void prefetchedTokenIsCollectedByHydrate() {
    test::FakeSecretStore secrets;
    secrets.values["server_jwt"] = "early";
    TokenStore::instance().prefetch();
    ui::testing::flushMessages();           // the read is answered...
    secrets.values["server_jwt"] = "late";  // ...before the store changes
    test::await(TokenStore::instance().hydrate());
    QCOMPARE(TokenStore::instance().token().value_or(""), QStringLiteral("early"));

    TokenStore::instance().resetForTest();
    secrets.failReads = true;
    TokenStore::instance().prefetch();
    bool threw = false;
    try {
      test::await(TokenStore::instance().hydrate());
    } catch (const std::exception&) {
      threw = true;
    }
    QVERIFY(threw);
    secrets.failReads = false;
    test::await(TokenStore::instance().hydrate());
    QCOMPARE(TokenStore::instance().token().value_or(""), QStringLiteral("late"));
  }

  void preferencesSurviveAReloadAndClear() {
    auto& prefs = SharedPreferences::instance();
    prefs.setInt(prefs::kDoctorId, 42);
    prefs.setString(prefs::kCloudSyncPath, "/home/doc/Vexo Sync");
    prefs.reload(prefs.filePath());
    QCOMPARE(prefs.getInt(prefs::kDoctorId).value_or(0), 42);
    QCOMPARE(prefs.getString(prefs::kCloudSyncPath).value_or(""),
             QStringLiteral("/home/doc/Vexo Sync"));
    QVERIFY(!prefs.getBool(prefs::kDoctorId));  // another type reads as absent
    prefs.clear();
    prefs.reload(prefs.filePath());
    QVERIFY(prefs.keys().isEmpty());
  }
};

QTEST_MAIN(CoreTest)
#include "test_core.moc"
