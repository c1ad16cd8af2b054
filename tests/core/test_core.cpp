// Start-up pieces, the root's stores, the splash routing and the token store.
#include <ui_engine/ui_app.h>

#include <QCborMap>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QWindow>
#include <functional>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "controller/session.h"
#include "main/my_app.h"
#include "main/startup.h"
#include "services/api/network_repository.h"
#include "services/auth/auth_session.h"
#include "services/auth/desktop_firebase_session.h"
#include "services/auth/token_store.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/shared_preferences.h"
#include "view/init_screen/splash.h"

// The title the window system gets for a window is composed by the platform
// layer, which appends the application display name when one is set. Its
// composing function is exported but has no public header.
class QPlatformWindow {
 public:
  static QString formatWindowTitle(const QString& title, const QString& separator);
};

using namespace vexo;

namespace {

// The native cloud authentication as the plug-in answers it: one current user
// and a table of accounts. Records the methods called.
struct FakeCloudSession {
  std::optional<QString> currentEmail;
  QStringList methods;
  FakeCloudSession() {
    test::fakeChannel(QStringLiteral("vexo/cloud_auth"),
                      [this](const QString& method, const QCborValue& args) -> QCborValue {
                        methods.append(method);
                        const auto user = [this] {
                          QCborMap map;
                          map.insert(QStringLiteral("uid"), QStringLiteral("uid-") + *currentEmail);
                          map.insert(QStringLiteral("email"), *currentEmail);
                          return QCborValue(map);
                        };
                        if (method == QLatin1String("signInWithEmailAndPassword")) {
                          currentEmail = args.toMap().value(QStringLiteral("email")).toString();
                          return user();
                        }
                        if (method == QLatin1String("signOut")) currentEmail.reset();
                        if (method == QLatin1String("currentUser") && currentEmail) return user();
                        return QCborValue(QCborValue::Null);
                      });
  }
  ~FakeCloudSession() { test::removeFakeChannel(QStringLiteral("vexo/cloud_auth")); }
};

}  // namespace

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

  // The stored session (the secret store) is read only once the splash's
  // first frame is on the screen: a frame drawn while the window is hidden
  // (the engine's own) reads nothing, and so does showing it.
  void splashReadsTheSessionOnceOnTheScreen() {
    test::FakeSecretStore secrets;
    test::LogCapture log;
    ui::Navigator nav;
    nav.resize(800, 600);
    nav.push(new Splash);
    (void)nav.grab();
    QCoreApplication::processEvents();
    nav.show();
    QVERIFY(log.contains("SPLASH"));
    QVERIFY(!log.contains("Firebase Auth user ID"));
    QTRY_VERIFY(log.contains("Firebase Auth user ID"));
    QTRY_COMPARE(nav.top()->objectName(), QStringLiteral("DesktopLogin"));
  }

  void splashWaitsItsDelayBeforeNavigating() {
    test::FakeSecretStore secrets;
    Splash::delayMs() = 400;
    ui::Navigator nav;
    nav.show();
    QElapsedTimer shown;
    shown.start();
    nav.push(new Splash);
    QTRY_COMPARE(nav.top()->objectName(), QStringLiteral("DesktopLogin"));
    // Timers fire late under load, never much early.
    QVERIFY2(shown.elapsed() >= 350, qPrintable(QString::number(shown.elapsed())));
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

  // Integers are 64-bit and read back exactly after a reload; a number with
  // a fraction is no integer.
  void preferencesHoldSixtyFourBitIntegers_data() {
    QTest::addColumn<qint64>("value");
    QTest::newRow("small") << qint64(7);
    QTest::newRow("2^31") << qint64(2147483648LL);
    QTest::newRow("2^53+1") << qint64(9007199254740993LL);
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    QTest::newRow("negative") << qint64(-5000000000LL);
  }
  void preferencesHoldSixtyFourBitIntegers() {
    QFETCH(qint64, value);
    auto& prefs = SharedPreferences::instance();
    prefs.setInt(prefs::kDoctorId, value);
    QCOMPARE(prefs.getInt(prefs::kDoctorId), std::optional<qint64>(value));
    prefs.reload(prefs.filePath());
    QCOMPARE(prefs.getInt(prefs::kDoctorId), std::optional<qint64>(value));

    QFile file(prefs.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"doctorId":7.5,"other":12.0})");
    file.close();
    prefs.reload(prefs.filePath());
    QCOMPARE(prefs.getInt(prefs::kDoctorId), std::nullopt);
    QCOMPARE(prefs.getInt("other"), std::optional<qint64>(12));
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

  // Start-up signs the native cloud session in again only for the doctor the
  // remembered credentials belong to, and only when that doctor is stored.
  void cloudSessionIsRestoredOnlyForTheStoredDoctor_data() {
    QTest::addColumn<QVariant>("storedDoctor");  // the preference "doctorId"
    QTest::addColumn<QString>("rememberedFor");  // "" for no remembered owner
    QTest::addColumn<QString>("kept");           // the native side's user, or ""
    QTest::addColumn<QString>("expected");       // the native user afterwards
    QTest::addColumn<bool>("signedIn");
    const QString remembered = QStringLiteral("house@clinic.com");
    QTest::newRow("the doctor's") << QVariant(qint64(7)) << "7"
                                  << "" << remembered << true;
    QTest::newRow("64-bit id") << QVariant(qint64(9007199254740993LL)) << "9007199254740993"
                               << "" << remembered << true;
    QTest::newRow("already signed in")
        << QVariant(qint64(7)) << "7" << remembered << remembered << false;
    QTest::newRow("another doctor's") << QVariant(qint64(8)) << "7"
                                      << ""
                                      << "" << false;
    QTest::newRow("another doctor's, kept")
        << QVariant(qint64(8)) << "7" << remembered << "" << false;
    QTest::newRow("nobody signed in") << QVariant() << "7"
                                      << ""
                                      << "" << false;
    QTest::newRow("owner unknown") << QVariant(qint64(7)) << ""
                                   << ""
                                   << "" << false;
  }
  void cloudSessionIsRestoredOnlyForTheStoredDoctor() {
    QFETCH(QVariant, storedDoctor);
    QFETCH(QString, rememberedFor);
    QFETCH(QString, kept);
    QFETCH(QString, expected);
    QFETCH(bool, signedIn);
    test::FakeSecretStore secrets;
    FakeCloudSession cloud;
    secrets.values["desktop_fb_email"] = "house@clinic.com";
    secrets.values["desktop_fb_password"] = "Secret123";
    if (!rememberedFor.isEmpty()) secrets.values["desktop_fb_doctor_id"] = rememberedFor;
    if (storedDoctor.isValid())
      SharedPreferences::instance().setInt(prefs::kDoctorId, storedDoctor.toLongLong());
    if (!kept.isEmpty()) cloud.currentEmail = kept;

    test::await(DesktopFirebaseSession::restoreIfNeeded());
    QCOMPARE(cloud.currentEmail.value_or(QString()), expected);
    QCOMPARE(cloud.methods.contains("signInWithEmailAndPassword"), signedIn);
  }

  // Nobody signed in: nothing to restore, and the secret store is not asked
  // (a start before any sign-in does not open it).
  void restoreWithNobodySignedInReadsNoSecret() {
    test::FakeSecretStore secrets;
    secrets.failReads = true;
    FakeCloudSession cloud;
    test::LogCapture log;
    test::await(DesktopFirebaseSession::restoreIfNeeded());
    QVERIFY(log.contains(QStringLiteral("Desktop Firebase restore skipped")));
    QVERIFY(!log.contains(QStringLiteral("Desktop Firebase restore failed")));
    QVERIFY(cloud.methods.isEmpty());
  }

  // The start restores the native session once its first frame is shown;
  // the main view, and a sign-in of the native session, wait until that
  // restore has ended. (Once a process: the start's restore.)
  void mainViewAndSignInWaitForTheStartsRestore() {
    FakeCloudSession cloud;
    const QHash<QString, QString> stored{{"server_jwt", "jwt"},
                                         {"desktop_fb_doctor_id", "7"},
                                         {"desktop_fb_email", "house@clinic.com"},
                                         {"desktop_fb_password", "Secret123"}};
    std::function<void()> release;  // answers the restore's first read
    ui::BinaryMessenger::setMockPlatformHandler(
        QStringLiteral("vexo/secret_store"),
        [&](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
          const QCborMap call = QCborValue::fromCbor(message).toMap();
          const QString key =
              call.value(QStringLiteral("args")).toMap().value(QStringLiteral("key")).toString();
          const bool read = call.value(QStringLiteral("method")).toString() == "read";
          const QCborValue value = read && stored.contains(key) ? QCborValue(stored.value(key))
                                                                : QCborValue(QCborValue::Null);
          auto answer = [reply, value] { reply(ui::encodeSuccess(value)); };
          if (key == QLatin1String("desktop_fb_doctor_id") && read && !release) {
            release = answer;
            return;
          }
          answer();
        });
    auto& prefs = SharedPreferences::instance();
    prefs.setBool(prefs::kLoggedIn, true);
    prefs.setInt(prefs::kDoctorId, 7);
    const int delay = std::exchange(Splash::delayMs(), 0);
    AppStores::instance().reset();
    MyApp(nullptr).provideStores();  // the main view's
    test::LogCapture log;

    DesktopFirebaseSession::startRestore();
    ui::Navigator nav;
    nav.resize(800, 600);
    nav.show();
    nav.push(new Splash);
    QTRY_VERIFY(log.contains(QStringLiteral("User already logged in")));
    QVERIFY(release);
    QCoro::Task<void> signingIn =
        DesktopFirebaseSession::signInAndRemember("house@clinic.com", "Secret123", 7);
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    QCOMPARE(nav.top()->objectName(), QStringLiteral("Splash"));
    QVERIFY(cloud.methods.isEmpty());

    release();
    QTRY_COMPARE(nav.top()->objectName(), QStringLiteral("DesktopMainView"));
    test::await(std::move(signingIn));
    // The restore signed the remembered doctor in first, then the sign-in.
    QCOMPARE(cloud.methods.count(QStringLiteral("signInWithEmailAndPassword")), 2);
    const int restoredAt = log.indexOf(QStringLiteral("Desktop Firebase session restored"));
    QVERIFY(restoredAt >= 0);
    QVERIFY(restoredAt < log.indexOf(QStringLiteral("Desktop Firebase native sign-in OK")));
    Splash::delayMs() = delay;
    test::removeFakeChannel(QStringLiteral("vexo/secret_store"));
    AppStores::instance().reset();
  }

  // Every logout forgets the doctor's page state: the next sign-in opens home,
  // with no record, folder, offline folder or device root of the last doctor.
  void everyLogoutForgetsThePageState_data() {
    QTest::addColumn<bool>("forced");
    QTest::newRow("logout button") << false;
    QTest::newRow("refused token") << true;
  }
  void everyLogoutForgetsThePageState() {
    QFETCH(bool, forced);
    test::FakeSecretStore secrets;
    FakeCloudSession cloud;
    AppStores::instance().reset();
    MyApp(nullptr).provideStores();
    DriveProvider& drive = AppStores::instance().get<DriveProvider>();
    SharedPreferences::instance().setInt(prefs::kDoctorId, 7);
    test::await(drive.initDeviceRoot(7));
    drive.updatePage(13, QStringLiteral("7/Ann"), QStringLiteral("Ann"));
    drive.updatePage(14, QStringLiteral("7/Ann"), QStringLiteral("Ann"));
    drive.updateFolderFiles(QStringLiteral("7/Ann/Scans"), QStringLiteral("Scans"));
    PageState::shared().setOfflineRecordFolder(drive.deviceRootPath() + QStringLiteral("/Ann"));
    PageState::shared().setOfflineFolder(drive.deviceRootPath() + QStringLiteral("/Ann/Scans"));
    CategoryData category;
    category.id = 3;
    drive.updateCategoryData(category);
    QVERIFY(!drive.deviceRootPath().isEmpty());

    if (forced) {
      test::await(AuthSession::handleUnauthorized());  // no navigator: no screen change
    } else {
      QCoro::Task<void> signingOut = AppStores::instance().get<Session>().logout();
      QCOMPARE(drive.page(), 1);  // at once, before anything is awaited
      test::await(std::move(signingOut));
    }
    QCOMPARE(drive.page(), 1);
    QCOMPARE(drive.previousPage(), 1);
    QCOMPARE(drive.fileId(), QString());
    QCOMPARE(drive.fileName(), QString());
    QCOMPARE(drive.folderId(), QString());
    QCOMPARE(drive.folderName(), QString());
    QCOMPARE(drive.offlinePatientFolder(), QString());
    QCOMPARE(drive.offlineFolder(), QString());
    QVERIFY(!drive.selectedCategory().has_value());
    QCOMPARE(drive.deviceRootPath(), QString());
    QVERIFY(!SharedPreferences::instance().containsKey(prefs::kDoctorId));
    AppStores::instance().reset();
  }

  // The window system shows the main window's title exactly, and a dialog's
  // title without any suffix.
  void windowTitlesCarryNoSuffix() {
    test::FakeSecretStore secrets;
    AppStores::instance().reset();
    MyApp app(nullptr);
    std::unique_ptr<ui::Navigator> root(app.run());
    root->show();
    QTRY_COMPARE(root->top()->objectName(), QStringLiteral("DesktopLogin"));
    const QString separator = QString::fromUtf8(" \xE2\x80\x94 ");
    for (const QString& title : {QStringLiteral("VEXO - Case Vault"), QStringLiteral("Save As")}) {
      QWidget window;
      window.setWindowTitle(title);
      window.show();
      QVERIFY(window.windowHandle());
      QCOMPARE(QPlatformWindow::formatWindowTitle(window.windowHandle()->title(), separator),
               title);
    }
    root.reset();
    AppStores::instance().reset();
  }
};

QTEST_MAIN(CoreTest)
#include "test_core.moc"
