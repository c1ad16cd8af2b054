// The session's owner: every way a session ends clears the same places once,
// says "signed out" once, and the root shows the screen it leads to.
#include <ui_engine/ui_app.h>

#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "controller/session.h"
#include "controller/wifi_sync_session.h"
#include "controls/app_confirm_dialog.h"
#include "main/my_app.h"
#include "main/window_close_guard.h"
#include "services/audio/voice_note_files.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "utils/pending_work.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"
#include "view/audio/voice_note_guard.h"
#include "view/init_screen/splash.h"

using namespace vexo;

Q_DECLARE_METATYPE(vexo::PendingWork::Reason)

namespace {

// The cloud plug-ins: sign-out is recorded (and refused on demand); a put is
// held unanswered until the app cancels it, as a large upload on its way.
struct FakeCloud {
  int signOuts = 0;
  bool refuseSignOut = false;
  QStringList putIds;
  QStringList cancelled;
  ui::BinaryMessenger::Reply heldPut;

  FakeCloud() {
    test::fakeChannel(QStringLiteral("vexo/cloud_auth"),
                      [this](const QString& method, const QCborValue&) -> QCborValue {
                        if (method == QLatin1String("signOut")) {
                          ++signOuts;
                          if (refuseSignOut)
                            throw PlatformException(QStringLiteral("network"),
                                                    QStringLiteral("offline"));
                        }
                        return QCborValue(QCborValue::Null);
                      });
    ui::BinaryMessenger::setMockPlatformHandler(
        QStringLiteral("vexo/cloud_storage"),
        [this](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
          const QCborMap call = QCborValue::fromCbor(message).toMap();
          const QString method = call.value(QStringLiteral("method")).toString();
          const QString id = call.value(QStringLiteral("args"))
                                 .toMap()
                                 .value(QStringLiteral("uploadId"))
                                 .toString();
          if (method == QLatin1String("putFile")) {
            putIds.append(id);
            heldPut = reply;
          } else if (method == QLatin1String("cancel")) {
            cancelled.append(id);
            reply(ui::encodeSuccess({}));
            if (heldPut)
              std::exchange(heldPut, {})(
                  ui::encodeError(QStringLiteral("canceled"), QStringLiteral("Upload cancelled")));
          } else {
            reply(ui::encodeError(QStringLiteral("unimplemented"), method));
          }
        });
  }
  ~FakeCloud() {
    if (heldPut) heldPut(ui::encodeError(QStringLiteral("canceled"), QStringLiteral("gone")));
    test::removeFakeChannel(QStringLiteral("vexo/cloud_storage"));
    test::removeFakeChannel(QStringLiteral("vexo/cloud_auth"));
  }
};

QString writeFile(const QTemporaryDir& dir, const QString& name) {
  QFile file(dir.filePath(name));
  file.open(QIODevice::WriteOnly);
  file.write("x");
  return file.fileName();
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ui::Navigator> nav;

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    Splash::delayMs() = 3600 * 1000;  // the splash stays where the logout puts it
  }

  void init() {
    SharedPreferences::instance().clear();
    TokenStore::instance().resetForTest();
    AuthSession::handling = false;
    AppStores::instance().reset();
    MyApp(nullptr).provideStores();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(900, 700);
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("DesktopMainView"));
    nav->push(home);
    nav->show();
    AuthSession::navigatorKey = nav.get();
    MyApp::followSession();
  }

  void cleanup() {
    nav.reset();
    AppStores::instance().reset();
    AuthSession::navigatorKey = nullptr;
  }

  // A voice note recorded in this session and not stored yet: its upload
  // is held on its way.
  QString startUnstoredNote(FakeCloud& cloud) {
    qunsetenv("VEXO_AI_API_KEY");  // the transcription fails at once
    AppSettings::instance().reload();
    SharedPreferences& prefs = SharedPreferences::instance();
    prefs.setInt(prefs::kDoctorId, 12);
    prefs.setBool(prefs::kLoggedIn, true);
    const QString recording = voice_notes::currentFolder() + QStringLiteral("/voice_note_1.m4a");
    QFile file(recording);
    if (file.open(QIODevice::WriteOnly)) file.write("AAC");
    file.close();
    AudioProcessingManager& audio = AppStores::instance().get<AudioProcessingManager>();
    audio.startProcessing(QStringLiteral("voice_note_1.m4a"), recording,
                          AppStores::instance().get<DriveProvider>(), QStringLiteral("12/Ann"));
    if (!QTest::qWaitFor([&] { return cloud.putIds.size() == 1; })) return QString();
    return audio.hasUnstoredNotes() ? recording : QString();
  }

  // The question about unstored voice notes, when it is shown.
  AppConfirmDialog* notesQuestion() const {
    for (auto* dialog :
         nav->findChildren<AppConfirmDialog*>(QStringLiteral("VoiceNotesNotStoredDialog")))
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

  // While a voice note is not stored, the logout button and closing the
  // window ask first: "Cancel" keeps the session and the window; going on
  // ends the session's audio jobs and leaves the recording with its note in
  // the doctor's folder for the next start.
  void unstoredVoiceNotesAskFirst() {
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    qunsetenv("VEXO_AI_API_KEY");  // the transcription fails at once
    AppSettings::instance().reload();
    SharedPreferences& prefs = SharedPreferences::instance();
    prefs.setInt(prefs::kDoctorId, 12);
    prefs.setBool(prefs::kLoggedIn, true);
    const QString recording = voice_notes::currentFolder() + QStringLiteral("/voice_note_1.m4a");
    {
      QFile file(recording);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("AAC");
    }
    DriveProvider& drive = AppStores::instance().get<DriveProvider>();
    AudioProcessingManager& audio = AppStores::instance().get<AudioProcessingManager>();
    audio.startProcessing(QStringLiteral("voice_note_1.m4a"), recording, drive,
                          QStringLiteral("12/Ann"));
    QTRY_COMPARE(cloud.putIds.size(), 1);  // held on its way
    QVERIFY(audio.hasUnstoredNotes());
    voice_note_guard::install(nav.get());
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy out(&session, &Session::signedOut);

    QCoro::Task<void> kept = session.logout();
    QTRY_VERIFY(notesQuestion());
    QCOMPARE(notesQuestion()->titleText(), voice_note_guard::title());
    QCOMPARE(notesQuestion()->confirmButton()->text(), QStringLiteral("Logout"));
    notesQuestion()->cancelButton()->click();
    test::await(std::move(kept));
    QCOMPARE(out.count(), 0);
    QCOMPARE(prefs.getInt(prefs::kDoctorId), std::optional<qint64>(12));

    WindowCloseGuard::install(nav.get());
    QVERIFY(!nav->close());
    QVERIFY(nav->isVisible());
    QTRY_VERIFY(notesQuestion());
    QCOMPARE(notesQuestion()->confirmButton()->text(), QStringLiteral("Close"));
    notesQuestion()->cancelButton()->click();
    QTRY_VERIFY(!notesQuestion());
    QVERIFY(nav->isVisible());

    QCoro::Task<void> ended = session.logout();
    QTRY_VERIFY(notesQuestion());
    notesQuestion()->confirmButton()->click();
    test::await(std::move(ended));
    QCOMPARE(out.count(), 1);
    QVERIFY(audio.jobs().isEmpty());
    QVERIFY(!audio.hasUnstoredNotes());
    QVERIFY(QFileInfo::exists(recording));
    QVERIFY(QFileInfo::exists(voice_notes::notePathOf(recording)));
    // Nothing unstored in this session: the window closes without a word.
    QVERIFY(nav->close());
  }

  // The window's close, the logout and the forced logout ask the same
  // holders of pending work, each of them afresh every time: here the voice
  // notes (one not stored yet) and an editor whose save fails once. A close
  // or a logout that a holder keeps stays undone, and the next one asks
  // every holder again, the voice notes' question included; the forced
  // logout asks nobody a question and ends the session whatever the
  // holders answer.
  void everyWayOutAsksTheSameHoldersAfresh_data() {
    QTest::addColumn<PendingWork::Reason>("reason");
    QTest::newRow("window close") << PendingWork::Reason::windowClose;
    QTest::newRow("logout") << PendingWork::Reason::logout;
    QTest::newRow("forced logout") << PendingWork::Reason::forcedLogout;
  }
  void everyWayOutAsksTheSameHoldersAfresh() {
    QFETCH(PendingWork::Reason, reason);
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    const QString recording = startUnstoredNote(cloud);
    WindowCloseGuard* closeGuard = WindowCloseGuard::install(nav.get());
    voice_note_guard::install(nav.get());
    auto* editor = new QWidget;
    nav->push(editor);
    bool unsaved = true;
    bool saveFails = true;
    QList<PendingWork::Reason> asked;
    PendingWork::add(
        editor, [&] { return unsaved; },
        [&](PendingWork::Reason why) -> QCoro::Task<bool> {
          asked.append(why);
          if (std::exchange(saveFails, false)) co_return false;
          unsaved = false;
          co_return true;
        });
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy out(&session, &Session::signedOut);
    QSignalSpy closed(closeGuard, &WindowCloseGuard::finished);

    if (reason == PendingWork::Reason::forcedLogout) {
      QCoro::Task<void> ending = AuthSession::handleUnauthorized();
      QTRY_COMPARE(out.count(), 1);
      QVERIFY(!notesQuestion());
      QCOMPARE(asked, QList<PendingWork::Reason>{reason});
      QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("DesktopLogin"));
      QVERIFY(QFileInfo::exists(recording));
      nav->pushReplacement(new QWidget);
      test::await(std::move(ending));
      return;
    }
    const QString confirm =
        reason == PendingWork::Reason::logout ? QStringLiteral("Logout") : QStringLiteral("Close");
    // Asks every holder, the notes' question first; the failed save keeps
    // the window and the session.
    const auto leave = [&]() -> std::optional<QCoro::Task<void>> {
      if (reason == PendingWork::Reason::logout) return session.logout();
      nav->close();
      return std::nullopt;
    };
    for (int round = 1; round <= 2; ++round) {
      std::optional<QCoro::Task<void>> leaving = leave();
      QTRY_VERIFY(notesQuestion());
      QCOMPARE(notesQuestion()->confirmButton()->text(), confirm);
      notesQuestion()->confirmButton()->click();
      if (leaving) test::await(std::move(*leaving));
      if (reason == PendingWork::Reason::windowClose) QTRY_COMPARE(closed.count(), round);
      QCOMPARE(asked.size(), round);
      if (round == 1) {
        QCOMPARE(out.count(), 0);
        QVERIFY(nav->isVisible());
        QCOMPARE(SharedPreferences::instance().getInt(prefs::kDoctorId), std::optional<qint64>(12));
      }
    }
    QCOMPARE(asked, (QList<PendingWork::Reason>{reason, reason}));
    if (reason == PendingWork::Reason::logout) {
      QCOMPARE(out.count(), 1);
      QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("Splash"));
    } else {
      QCOMPARE(closed.last().first().toBool(), true);
      QVERIFY(!nav->isVisible());
    }
  }

  // The three ways out, with a signed-in doctor who has a record open and,
  // where said, two files queued of which the first is on its way.
  void everyWayOutEndsTheWholeSession_data() {
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<bool>("cloudRefuses");
    QTest::addColumn<QString>("screen");
    QTest::newRow("logout button") << false << false << false << "Splash";
    QTest::newRow("refused token, upload queued") << true << true << false << "DesktopLogin";
    QTest::newRow("logout while an upload runs") << false << true << false << "Splash";
    QTest::newRow("cloud sign-out refused") << false << false << true << "Splash";
  }
  void everyWayOutEndsTheWholeSession() {
    QFETCH(bool, forced);
    QFETCH(bool, uploading);
    QFETCH(bool, cloudRefuses);
    QFETCH(QString, screen);
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    cloud.refuseSignOut = cloudRefuses;
    QTemporaryDir files;
    SharedPreferences& prefs = SharedPreferences::instance();
    prefs.setInt(prefs::kDoctorId, 12);
    prefs.setBool(prefs::kLoggedIn, true);
    prefs.setString(prefs::kUserName, QStringLiteral("doctor@clinic.test"));
    prefs.setString(prefs::kUserProfile, QStringLiteral("{}"));
    prefs.setBool(prefs::kDesktopOfflineMode, false);
    prefs.setString(prefs::kCloudSyncPath, files.path());
    test::await(TokenStore::instance().setToken(QStringLiteral("jwt-12")));
    DriveProvider& drive = AppStores::instance().get<DriveProvider>();
    drive.updatePage(12, QStringLiteral("12/Ann"), QStringLiteral("Ann"));
    drive.cacheMetadata(QStringLiteral("12/Ann/a.txt"), CloudStorageObject());
    WifiSyncSession& phone = AppStores::instance().get<WifiSyncSession>();
    phone.toggle(QStringLiteral("Ann"));
    phone.setDeleteAfterSync(true);
    if (uploading) {
      drive.enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                      writeFile(files, QStringLiteral("a.txt")));
      drive.enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("b.txt"),
                                      writeFile(files, QStringLiteral("b.txt")));
      QTRY_COMPARE(cloud.putIds.size(), 1);
    }
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy signedOut(&session, &Session::signedOut);
    test::LogCapture log;

    QCoro::Task<void> ending = forced ? AuthSession::handleUnauthorized() : session.logout();
    QTRY_COMPARE(signedOut.count(), 1);
    QCOMPARE(signedOut.first().first().value<SignOutCause>(),
             forced ? SignOutCause::refusedToken : SignOutCause::logout);

    // The screen the root shows, alone on the stack.
    QTRY_COMPARE(nav->top()->objectName(), screen);
    QCOMPARE(nav->depth(), 1);
    // Preferences: the logout leaves none; a refused token keeps the
    // device's switch and sync folder.
    if (forced) {
      QCOMPARE(prefs.keys().size(), 2);
      QCOMPARE(prefs.getString(prefs::kCloudSyncPath), std::optional<QString>(files.path()));
      QVERIFY(prefs.containsKey(prefs::kDesktopOfflineMode));
    } else {
      QCOMPARE(prefs.keys(), QStringList());
    }
    // No server token, in memory or stored.
    QVERIFY(!TokenStore::instance().token());
    QVERIFY(!secrets.values.count("server_jwt"));
    // The upload queue is empty; the upload on its way was cancelled, and the
    // file behind it was never sent.
    QVERIFY(drive.uploadQueue().isEmpty());
    QCOMPARE(cloud.cancelled, uploading ? cloud.putIds : QStringList());
    QTRY_VERIFY(!drive.isProcessingQueue());
    QCOMPARE(cloud.putIds.size(), uploading ? 1 : 0);
    // The doctor's page state is gone; the button ends the cloud session, a
    // refused token leaves it (and the remembered credentials) in place.
    QCOMPARE(drive.page(), 1);
    QCOMPARE(drive.fileId(), QString());
    QVERIFY(drive.metadataCache().isEmpty());
    // The phone sync starts over: nothing selected, nothing deleted after a run.
    QCOMPARE(phone.selectedPatients(), QStringList());
    QVERIFY(!phone.deleteAfterSync());
    QCOMPARE(phone.statusMessage(), QStringLiteral("Not connected"));
    QCOMPARE(cloud.signOuts, forced ? 0 : 1);
    QCOMPARE(log.lines().filter(QStringLiteral("User signed out successfully")).size(),
             cloudRefuses ? 0 : 1);
    QCOMPARE(log.contains(QStringLiteral("signOut error: Exception: offline")), cloudRefuses);
    QVERIFY(!session.isSigningOut());

    if (forced) {
      // The forced logout lasts as long as its sign-in screen.
      QVERIFY(AuthSession::handling);
      nav->pushReplacement(new QWidget);
    }
    test::await(std::move(ending));
    QVERIFY(!AuthSession::handling);
    QCOMPARE(signedOut.count(), 1);
  }

  // A refused token lets an open screen finish its work (save its edits)
  // while the doctor's session still stands, before the sign-in screen
  // replaces it; a screen with nothing pending is not asked.
  void aForcedLogoutLetsOpenScreensFinishFirst() {
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    SharedPreferences::instance().setInt(prefs::kDoctorId, 12);
    auto* editor = new QWidget;
    nav->push(editor);
    auto* idle = new QWidget(editor);
    bool unsaved = true;
    QList<PendingWork::Reason> asked;
    std::optional<bool> doctorWhenAsked;
    PendingWork::add(
        editor, [&] { return unsaved; },
        [&](PendingWork::Reason reason) -> QCoro::Task<bool> {
          asked.append(reason);
          doctorWhenAsked = SharedPreferences::instance().containsKey(prefs::kDoctorId);
          unsaved = false;
          co_return true;
        });
    int idleAsked = 0;
    PendingWork::add(
        idle, [] { return false; },
        [&](PendingWork::Reason) -> QCoro::Task<bool> {
          ++idleAsked;
          co_return true;
        });
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy signedOut(&session, &Session::signedOut);
    QCoro::Task<void> ending = AuthSession::handleUnauthorized();
    QTRY_COMPARE(signedOut.count(), 1);
    QCOMPARE(asked, QList<PendingWork::Reason>{PendingWork::Reason::forcedLogout});
    QCOMPARE(doctorWhenAsked, std::optional<bool>(true));
    QCOMPARE(idleAsked, 0);
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("DesktopLogin"));
    nav->pushReplacement(new QWidget);
    test::await(std::move(ending));
  }

  // The forced logout's sign-in screen can go with its window: the next
  // refusal ends the next session again.
  void aClosedWindowEndsTheForcedLogout() {
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    QCoro::Task<void> first = AuthSession::handleUnauthorized();
    QTRY_COMPARE(nav->top()->objectName(), QStringLiteral("DesktopLogin"));
    QVERIFY(AuthSession::handling);
    nav.reset();
    test::await(std::move(first));
    QVERIFY(!AuthSession::handling);
    SharedPreferences::instance().setInt(prefs::kDoctorId, 12);
    test::await(AuthSession::handleUnauthorized());  // no window: no screen to wait for
    QVERIFY(!SharedPreferences::instance().containsKey(prefs::kDoctorId));
    QCOMPARE(cloud.signOuts, 0);
  }

  // A logout clicked again, or a refused token, while a sign-out runs adds
  // nothing: one pass, one "signed out".
  void oneSignOutAtATime() {
    test::FakeSecretStore secrets;
    FakeCloud cloud;
    test::await(TokenStore::instance().setToken(QStringLiteral("jwt-12")));
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy signedOut(&session, &Session::signedOut);
    QCoro::Task<void> first = session.logout();
    QVERIFY(session.isSigningOut());
    QCoro::Task<void> again = session.logout();
    QCoro::Task<void> refused = AuthSession::handleUnauthorized();
    QVERIFY(!AuthSession::handling);
    test::await(std::move(first));
    test::await(std::move(again));
    test::await(std::move(refused));
    QCOMPARE(signedOut.count(), 1);
    QCOMPARE(cloud.signOuts, 1);
    QCOMPARE(nav->top()->objectName(), QStringLiteral("Splash"));
    QCOMPARE(nav->depth(), 1);
  }
};

QTEST_MAIN(SessionTest)
#include "test_session.moc"
