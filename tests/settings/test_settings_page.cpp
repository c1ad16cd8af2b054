// The settings page: its figures and fallbacks, the layout switch, the sync
// folder, the quick links, the logout and the deletion of the account, over
// the backend stand-in.
#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controls/app_confirm_dialog.h"
#include "controls/elided_label.h"
#include "controls/floating_notice.h"
#include "controls/look/palette.h"
#include "controls/spinner.h"
#include "home_fixture.h"
#include "main/my_app.h"
#include "services/auth/auth_session.h"
#include "view/init_screen/splash.h"
#include "view/settings/desktop_settings_page.h"
#include "view/settings/settings_card.h"
#include "view/settings/settings_controls.h"

using namespace vexo;
using test::ScriptedReply;

namespace {

// Path of the delete-account endpoint; the tests count requests and replies to it and script its
// reply on env->backend, so it must be the path the page posts to.
const QString kDeletePath = QStringLiteral("/v1/doctor/delete-account");

// "<kind>: <text>" of the snack bar shown over `nav` ("" when none); the
// kind is "failure" or "success" for an outcome bar, "plain" otherwise.
QString shownSnack(ui::Navigator& nav) {
  // Only the first visible bar found under `nav` with the object name "SnackBar" is read; hidden
  // bars left from earlier notices are skipped.
  for (FloatingNotice* bar : nav.findChildren<FloatingNotice*>(QStringLiteral("SnackBar"))) {
    if (!bar->isVisible()) continue;
    // An empty snackKind property reads as "plain", so a bar with no kind and the text "Sync
    // folder updated" gives "plain: Sync folder updated".
    const QString kind = bar->property("snackKind").toString();
    return (kind.isEmpty() ? QStringLiteral("plain") : kind) + QStringLiteral(": ") +
           bar->findChild<QLabel*>(QStringLiteral("snackText"))->text();
  }
  // With no visible bar the result is empty, which the tests poll with isEmpty() to wait for a
  // message.
  return {};
}

// The reply status of one request to the stand-in with `token` as bearer,
// sent through `network` (the test world's, which counts ended replies).
int statusWithToken(QNetworkAccessManager* network, const QString& origin, const QString& path,
                    const QString& token, const QByteArray& method, const QByteArray& body) {
  // The request is built here rather than through the page or session, so it checks only how
  // env->backend treats the given token.
  QNetworkRequest request(QUrl(origin + path));
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // sendCustomRequest lets the same helper send PUT and POST with a body.
  QNetworkReply* reply = network->sendCustomRequest(request, method, body);
  // The spy is attached right after sending, and wait() gives the reply up to 30 seconds to
  // finish.
  QSignalSpy finished(reply, &QNetworkReply::finished);
  const bool ended = finished.wait(30000);
  // The status is read even when the reply has not ended; a missing status attribute converts to
  // 0.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  // -1 marks a reply that never finished, which no HTTP status can be confused with.
  return ended ? status : -1;
}

}  // namespace

// Each slot runs between init() and cleanup(), so every test gets a fresh env, navigator and page,
// and its chooser answers start empty.
class SettingsPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::HomeEnv> env;
  // The navigator owns the page once it is shown on it; resetting `nav` in cleanup() takes the
  // page with it.
  std::unique_ptr<ui::Navigator> nav;
  // QPointer becomes null when the page is deleted, which deletionOutlivesThePage waits for after
  // the page is replaced.
  QPointer<DesktopSettingsPage> page;
  // What the folder chooser answers (none: cancelled) and what it was asked.
  std::optional<QString> chosenFolder;
  // Each entry is the argument map of one getDirectoryPath call, so tests can check how often the
  // chooser was asked and with which button text.
  QList<QCborMap> chooserCalls;

  // The tests set preferences, locale and scripted replies before calling this, and the page is
  // then checked against them. navigatorKey points session-driven navigation, such as the splash
  // after logout, at this navigator.
  void openPage(int width = 1280) {
    page = new DesktopSettingsPage;
    nav = test::showOnNavigator(page);
    nav->resize(width, 720);
    AuthSession::navigatorKey = nav.get();
    MyApp::followSession();
    // A failing QVERIFY here only returns from the helper; the failure is still recorded for the
    // running test.
    QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
  }

  AppConfirmDialog* openDeleteDialog() {
    test::click(page->deleteAccountButton());
    // Yields null when the top of the navigator is not an AppConfirmDialog; callers either verify
    // the result or press its confirm button directly.
    return qobject_cast<AppConfirmDialog*>(nav->top());
  }

  bool signedOut() const {
    // A missing or zero doctor id reads as 0, and either counts as signed out.
    return !SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  }

 private slots:
  void initTestCase() {
    test::setUpHomeTests();
    // The long splash delay keeps the splash on top of the navigator, so tests can find it with
    // nav->top() after a logout.
    Splash::delayMs() = 60000;  // the splash stays where the logout puts it
  }
  void init() {
    // A new env per test gives every test its own preferences, secrets and backend state.
    env = std::make_unique<test::HomeEnv>();
    chosenFolder.reset();
    chooserCalls.clear();
    // The channel answers only getDirectoryPath; it records the call's arguments and returns the
    // chosen path, or Null to act as a cancelled chooser. Every other method gets an empty value.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [this](const QString& method, const QCborValue& args) -> QCborValue {
                        if (method != QLatin1String("getDirectoryPath")) return {};
                        chooserCalls.append(args.toMap());
                        return chosenFolder ? QCborValue(*chosenFolder)
                                            : QCborValue(QCborValue::Null);
                      });
  }
  void cleanup() {
    // Waiting until env has settled lets pending work end before the channel, navigator and env
    // are torn down.
    QTRY_VERIFY(env->settled());
    test::removeFakeChannel(QStringLiteral("vexo/file_dialogs"));
    nav.reset();
    // Objects queued with deleteLater, such as replies from statusWithToken, are destroyed here,
    // after the navigator and before env goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    env.reset();
  }

  // ---- Figures and fallbacks ---------------------------------------------------------

  void storageFigures_data() {
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("total");
    QTest::addColumn<double>("share");
    QTest::addColumn<bool>("red");
    // 14 / 15 is about 0.933, above 0.9, so the bar turns red.
    QTest::newRow("14 of 15: ~93 %, red") << "14"
                                          << "15" << 14.0 / 15 << true;
    // A share of exactly 0.9 stays in the accent colour, so only shares strictly above 0.9 count
    // as nearly full.
    QTest::newRow("13.5 of 15: exactly 0.9, accent") << "13.5"
                                                     << "15" << 0.9 << false;
    // A total of zero or below gives share 0 rather than a division by zero.
    QTest::newRow("total 0: empty") << "7"
                                    << "0" << 0.0 << false;
    QTest::newRow("negative total: empty") << "7"
                                           << "-3" << 0.0 << false;
    // 20 / 15 would be 1.33; the share is capped at 1.0 and still counts as nearly full.
    QTest::newRow("used above total: full") << "20"
                                            << "15" << 1.0 << true;
    // Text that does not parse, and non-finite values like inf and nan, give an empty bar.
    QTest::newRow("unreadable: empty") << "n/a"
                                       << "" << 0.0 << false;
    QTest::newRow("not finite: empty") << "inf"
                                       << "nan" << 0.0 << false;
    // Surrounding spaces are trimmed: 2.50 / 10 = 0.25.
    QTest::newRow("spaces around") << " 2.50 "
                                   << " 10 " << 0.25 << false;
  }
  // Read the same way whatever the user's locale (a decimal comma here).
  void storageFigures() {
    QFETCH(QString, used);
    QFETCH(QString, total);
    QFETCH(double, share);
    QFETCH(bool, red);
    const QLocale before;
    // The decimal-comma locale is set only around the call and then restored, so the rows show
    // that parsing ignores the default locale without affecting later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto figures = DesktopSettingsPage::storageFigures(used, total);
    QLocale::setDefault(before);
    // A tolerance is used because 14.0 / 15 is not exact; on failure the message shows the share
    // that was computed.
    QVERIFY2(qAbs(figures.share - share) < 1e-9, qPrintable(QString::number(figures.share)));
    QCOMPARE(figures.nearlyFull(), red);
  }

  // Before the drive has figures ("0" and "0"): 0.00 used of 0 and an empty
  // bar, written with a decimal point under a decimal-comma locale too.
  void storageCardBeforeFigures() {
    // The page is built under the decimal-comma locale; the default is then set to US English
    // rather than restored.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    openPage();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The 0.00 uses a decimal point even though the page was built under a locale that writes
    // decimal commas.
    QCOMPARE(page->usedText(), QStringLiteral("0.00 GB used"));
    QCOMPARE(page->totalText(), QStringLiteral("of 0 GB"));
    // Share 0 from a total of 0 leaves the bar's filled width at 0.
    QCOMPARE(page->storageBar()->filledWidth(), 0);
    QCOMPARE(page->storageBar()->height(), 6);
    QCOMPARE(page->backendLabel(), QStringLiteral("Cloud storage"));
    QCOMPARE(page->backendTagColor(), palette::accent);
    // The page follows the drive.
    env->drive().setBackend(StorageBackend::device);
    // The label changes without reopening the page, so the page reacts to backend changes on the
    // drive.
    QCOMPARE(page->backendLabel(), QStringLiteral("Device storage"));
    QCOMPARE(page->backendTagColor(), palette::slate500);
  }

  void accountAndFolderFallbacks_data() {
    // The two bool columns say whether the user name and doctor id preferences are kept;
    // deviceRoot says whether the drive's device root is created first.
    QTest::addColumn<bool>("userName");
    QTest::addColumn<bool>("doctorId");
    QTest::addColumn<QString>("syncPath");
    QTest::addColumn<bool>("deviceRoot");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("folder");  // "<root>": the drive's device root
    // A stored sync path is shown as the folder, and the email line shows the stored user name.
    QTest::newRow("everything set") << true << true << "/data/vexo sync" << true << "Dr. Who"
                                    << "/data/vexo sync";
    // Without a user name the email line falls back to "Unknown email"; without a sync path the
    // folder falls back to the device root.
    QTest::newRow("no user name") << false << true << "" << true << "Unknown email"
                                  << "<root>";
    // With neither a sync path nor a device root the folder reads "Not selected", and a missing
    // doctor id shows "—".
    QTest::newRow("no doctor id, nothing chosen") << true << false << "" << false << "Dr. Who"
                                                  << "Not selected";
  }
  void accountAndFolderFallbacks() {
    QFETCH(bool, userName);
    QFETCH(bool, doctorId);
    QFETCH(QString, syncPath);
    QFETCH(bool, deviceRoot);
    QFETCH(QString, email);
    QFETCH(QString, folder);
    SharedPreferences& prefs = SharedPreferences::instance();
    // The device root is created and awaited before the page opens, so the page can fall back to
    // it.
    if (deviceRoot) test::await(env->drive().initDeviceRoot(env->doctorId));
    if (!userName) prefs.remove(QString::fromLatin1(prefs::kUserName));
    if (!doctorId) prefs.remove(QString::fromLatin1(prefs::kDoctorId));
    if (!syncPath.isEmpty()) prefs.setString(QString::fromLatin1(prefs::kCloudSyncPath), syncPath);
    openPage();
    QCOMPARE(page->emailText(), email);
    QCOMPARE(page->doctorIdText(), doctorId ? QString::number(env->doctorId) : QStringLiteral("—"));
    // The system the program runs on, not always Windows.
#if defined(Q_OS_LINUX)
    QCOMPARE(page->platformText(), QStringLiteral("Linux desktop"));
#elif defined(Q_OS_WIN)
    QCOMPARE(page->platformText(), QStringLiteral("Windows desktop"));
#endif
    // The device root path differs for every env, so the "<root>" marker is replaced by the real
    // path at run time.
    if (folder == QLatin1String("<root>")) {
      QVERIFY(!env->drive().deviceRootPath().isEmpty());
      folder = env->drive().deviceRootPath();
    }
    QCOMPARE(page->folderText(), folder);
  }

  // A long folder takes at most two lines, the second cut with an ellipsis.
  void longFolderTakesTwoLines() {
    // The path is 254 characters long, with no separator inside its two long runs, so it cannot
    // fit on two lines of the page.
    const QString deep = QStringLiteral("/home/doctor/") + QString(40, QLatin1Char('a')) +
                         QStringLiteral("/") + QString(200, QLatin1Char('b'));
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath), deep);
    openPage();
    // shownLines gives the lines as drawn; the second ends with the ellipsis character U+2026.
    const QStringList lines = page->folderLabel()->shownLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].endsWith(QChar(0x2026)));
    // Eliding affects only what is drawn; folderText still returns the full path.
    QCOMPARE(page->folderText(), deep);
  }

  // ---- Layout ------------------------------------------------------------------------

  void cardsSideBySideFrom720() {
    openPage();
    // 719 and 720 lie on either side of kSideBySideWidth; 1600 also checks the column's width cap.
    for (int width : {719, 720, 1600}) {
      nav->resize(width, 720);
      QTRY_COMPARE(page->width(), width);
      // The layout settles after the resize, so the test waits for valid geometry and processes
      // events before reading the two rectangles.
      QTRY_VERIFY(page->accountCard()->geometry().isValid());
      QCoreApplication::processEvents();
      const QRect account = page->accountCard()->geometry();
      const QRect storage = page->storageCard()->geometry();
      if (width < DesktopSettingsPage::kSideBySideWidth) {
        QVERIFY(!page->isSideBySide());
        // Stacked cards: the storage card starts below the account card's bottom edge.
        QTRY_VERIFY(page->storageCard()->geometry().top() >
                    page->accountCard()->geometry().bottom());
      } else {
        QVERIFY(page->isSideBySide());
        QTRY_COMPARE(page->storageCard()->geometry().top(), page->accountCard()->geometry().top());
        QCOMPARE(storage.height(), account.height());
        // Side by side, the two cards share the top edge and height, and their widths may differ
        // by one pixel when the width splits unevenly.
        QVERIFY(qAbs(storage.width() - account.width()) <= 1);
        QVERIFY(storage.left() > account.right());
      }
      // At every width the column stays within kMaxColumnWidth.
      QVERIFY(page->column()->width() <= DesktopSettingsPage::kMaxColumnWidth);
    }
  }

  // ---- Change Folder -----------------------------------------------------------------

  // The preference is stored before the drive takes the folder as its sync
  // root, and the message comes once it has.
  void changeFolderStoresThenConfiguresThenTells() {
    QTemporaryDir folder;
    // The temporary directory exists for the whole test and is removed when `folder` goes out of
    // scope.
    chosenFolder = folder.path();
    openPage();
    // The log capture starts before the click so it records the drive's message about the new sync
    // root.
    test::LogCapture log;
    test::click(page->changeFolderButton());
    QString rootWhenTold;
    // The comma expression records the drive's sync root on every retry before checking for a
    // message. rootWhenTold therefore holds the root at the first moment the message appeared,
    // which shows the root was already set by then.
    QTRY_VERIFY(
        (rootWhenTold = env->drive().syncRoot().value_or(QString()), !shownSnack(*nav).isEmpty()));
    QCOMPARE(shownSnack(*nav), QStringLiteral("plain: Sync folder updated"));
    QCOMPARE(rootWhenTold, folder.path());
    // The chooser is asked exactly once, and its confirm button reads "Use Folder".
    QCOMPARE(chooserCalls.size(), 1);
    QCOMPARE(chooserCalls[0].value(QStringLiteral("confirmButtonText")).toString(),
             QStringLiteral("Use Folder"));
    QCOMPARE(SharedPreferences::instance().getString(QString::fromLatin1(prefs::kCloudSyncPath)),
             std::optional<QString>(folder.path()));
    QVERIFY(log.contains(QStringLiteral("Desktop sync root initialized: ") + folder.path()));
    QCOMPARE(page->folderText(), folder.path());
  }

  void changeFolderCancelledDoesNothing_data() {
    QTest::addColumn<bool>("empty");
    // "cancelled" leaves chosenFolder unset, so the chooser returns Null; "empty path" returns an
    // empty string. Both must leave everything unchanged.
    QTest::newRow("cancelled") << false;
    QTest::newRow("empty path") << true;
  }
  void changeFolderCancelledDoesNothing() {
    QFETCH(bool, empty);
    if (empty) chosenFolder = QString();
    openPage();
    // Awaiting changeFolder() directly, instead of clicking, lets the checks run only after the
    // whole flow has ended.
    test::await(page->changeFolder());
    QCOMPARE(chooserCalls.size(), 1);
    // No preference, no sync root, no change to the label and no message.
    QVERIFY(!SharedPreferences::instance().getString(QString::fromLatin1(prefs::kCloudSyncPath)));
    QVERIFY(!env->drive().syncRoot());
    QCOMPARE(page->folderText(), QStringLiteral("Not selected"));
    QCOMPARE(shownSnack(*nav), QString());
  }

  // ---- Quick links -------------------------------------------------------------------

  // Every tile opens its page without a file id or name; the last two are
  // the only way to the patients list and the categories.
  void linksOpenTheirPages() {
    openPage();
    DriveProvider& drive = env->drive();
    const QList<settings::QuickLink*> links = page->quickLinks();
    // Exactly five tiles are expected, in the order the cases below use.
    QCOMPARE(links.size(), 5);
    struct Case {
      QAbstractButton* button;
      QString text;
      // No icon is checked for the plain Cloud Sync button, which is not a QuickLink, so the
      // qobject_cast below would give null.
      std::optional<Icon> icon;
      int page;
    };
    const QList<Case> cases{
        {links[0], "Home", Icon::home, 1},
        {links[1], "Manage Diseases", Icon::healing, 4},
        {links[2], "Cloud Sync", Icon::sync, 3},
        {links[3], "Patients", Icon::people, 2},
        {links[4], "Manage Categories", Icon::category, 5},
        {page->cloudSyncButton(), "Cloud Sync", std::nullopt, 3},
    };
    for (const Case& c : cases) {
      QCOMPARE(c.button->text(), c.text);
      if (c.icon) QCOMPARE(qobject_cast<settings::QuickLink*>(c.button)->icon(), *c.icon);
      // Before each click the drive is moved to page 6 with a file id and name, so each click must
      // both switch the page and clear the file id and name.
      drive.updatePage(6, QStringLiteral("7/rec"), QStringLiteral("rec"));
      test::click(c.button);
      QCOMPARE(drive.page(), c.page);
      QCOMPARE(drive.fileId(), QString());
      QCOMPARE(drive.fileName(), QString());
    }
    // Tiles in one row, 10 pixels apart.
    QCOMPARE(links[1]->geometry().left() - links[0]->geometry().right() - 1, 10);
  }

  // ---- Logout ------------------------------------------------------------------------

  void logoutEndsOnTheSplash() {
    // The remembered cloud credentials are seeded so the test can check that logout removes them.
    env->secrets.values["desktop_fb_email"] = "doc@vexo.test";
    env->secrets.values["desktop_fb_password"] = "secret";
    openPage();
    test::click(page->logoutButton());
    auto* dialog = qobject_cast<AppConfirmDialog*>(nav->top());
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), QStringLiteral("Logout"));
    QCOMPARE(dialog->text(),
             QStringLiteral("Are you sure you want to logout from this desktop app?"));
    // Cancel first: the dialog closes and the doctor stays signed in.
    test::click(dialog->cancelButton());
    QTRY_COMPARE(nav->top(), page.data());
    QVERIFY(!signedOut());

    test::click(page->logoutButton());
    dialog = qobject_cast<AppConfirmDialog*>(nav->top());
    QVERIFY(dialog);
    test::click(dialog->confirmButton());
    QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
    // After logout the splash is the only entry left on the navigator, and every preference key is
    // gone.
    QCOMPARE(nav->depth(), 1);
    QCOMPARE(SharedPreferences::instance().keys(), QStringList());
    QVERIFY(!env->secrets.values.count("server_jwt"));
    // The settings logout forgets the remembered cloud credentials too.
    QVERIFY(!env->secrets.values.count("desktop_fb_email"));
    QVERIFY(!env->secrets.values.count("desktop_fb_password"));
  }

  // A failing step (the secret store refuses) is logged; every other step
  // still runs and the logout ends on the splash screen.
  void failingLogoutStepStillEndsOnTheSplash() {
    openPage();
    // From here on, writes to the secret store fail, so some logout steps fail while the rest must
    // still run.
    env->secrets.failWrites = true;
    test::LogCapture log;
    test::click(page->logoutButton());
    test::click(qobject_cast<AppConfirmDialog*>(nav->top())->confirmButton());
    QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
    QCOMPARE(SharedPreferences::instance().keys(), QStringList());
    // Both failures are logged, and take() still lists a signOut call, so sign-out was attempted
    // despite the failing store.
    QVERIFY(log.contains(QStringLiteral("signOut error: ")));
    QVERIFY(log.contains(QStringLiteral("Desktop Firebase credentials not forgotten: ")));
    QVERIFY(test::cloudAuthFake().take().contains(QStringLiteral("signOut")));
  }

  // ---- Account deletion --------------------------------------------------------------

  void deleteDialogClosesOnCancelAndBeside() {
    openPage();
    AppConfirmDialog* dialog = openDeleteDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), QStringLiteral("Delete account"));
    QCOMPARE(dialog->text(),
             QStringLiteral("This will permanently delete your Vexo account and associated "
                            "data. This action cannot be undone."));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete Account"));
    test::click(dialog->cancelButton());
    QTRY_COMPARE(nav->top(), page.data());
    QVERIFY(openDeleteDialog());
    // dismissTop() acts like a click beside the dialog and must close it just as Cancel does.
    QVERIFY(nav->dismissTop());  // a click beside it
    QCOMPARE(nav->top(), page.data());
    // Neither way of closing the dialog may send a request to the delete endpoint.
    QCOMPARE(env->requestsTo(kDeletePath), 0);
  }

  // Deleted: the message, signed out, the splash; the stand-in refuses the
  // old token from then on.
  void deletedAccountSignsOut() {
    openPage();
    // The token is kept before deletion so it can be tried against the backend afterwards.
    const QString oldToken = env->token;
    test::click(openDeleteDialog()->confirmButton());
    QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
    // The success message is shown over the splash screen.
    QTRY_COMPARE(shownSnack(*nav), QStringLiteral("plain: Account deleted successfully"));
    QVERIFY(signedOut());
    QCOMPARE(SharedPreferences::instance().keys(), QStringList());
    QVERIFY(!env->secrets.values.count("server_jwt"));
    // The page sends {"confirm_delete": true} as a POST.
    QCOMPARE(QJsonDocument::fromJson(env->lastTo(kDeletePath).body).object(),
             QJsonObject({{"confirm_delete", true}}));
    QCOMPARE(env->lastTo(kDeletePath).method, QStringLiteral("POST"));
    // The backend holds no doctor after the deletion.
    QCOMPARE(env->backend.doctorCount(), 0);
    const QString origin = env->backend.origin();
    const QByteArray listBody =
        QJsonDocument(QJsonObject{{"doctor_id", env->doctorId}}).toJson(QJsonDocument::Compact);
    // The old token is refused with 401 on both list endpoints and on the delete endpoint itself.
    QCOMPARE(statusWithToken(env->network.data(), origin, "/v1/doctor/list-patient/", oldToken,
                             "PUT", listBody),
             401);
    QCOMPARE(statusWithToken(env->network.data(), origin, "/v1/doctor/list-disease/", oldToken,
                             "PUT", listBody),
             401);
    QCOMPARE(statusWithToken(env->network.data(), origin, kDeletePath, oldToken, "POST",
                             R"({"confirm_delete":true})"),
             401);
    // Not even a token issued for the deleted doctor's id afterwards.
    const QString late = env->backend.issueToken(env->doctorId);
    QCOMPARE(statusWithToken(env->network.data(), origin, "/v1/doctor/list-patient/", late, "PUT",
                             listBody),
             401);
  }

  // The deletion's logout ends on the splash even when a step fails.
  void deletedAccountWithFailingStepStillSignsOut() {
    openPage();
    // Writes to the secret store fail, as in failingLogoutStepStillEndsOnTheSplash, but here
    // during the logout that follows a deletion.
    env->secrets.failWrites = true;
    test::LogCapture log;
    test::click(openDeleteDialog()->confirmButton());
    QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
    QVERIFY(signedOut());
    // The failed step is logged, and the doctor is still signed out.
    QVERIFY(log.contains(QStringLiteral("signOut error: ")));
  }

  // The page goes (the doctor leaves it) while the deletion is on its way:
  // the session still signs out once the backend confirms, and still keeps
  // the doctor signed in when the backend refuses.
  void deletionOutlivesThePage_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signsOut");
    // code 200 with success true means deleted; the refused row carries a 409 code and a message.
    QTest::newRow("deleted") << QByteArray(R"({"meta":{"code":200,"success":true}})") << true;
    QTest::newRow("refused")
        << QByteArray(R"({"meta":{"code":409,"success":false,"message":"Pending invoices"}})")
        << false;
  }
  void deletionOutlivesThePage() {
    QFETCH(QByteArray, body);
    QFETCH(bool, signsOut);
    ScriptedReply slow = ScriptedReply::json(body);
    // The two-second delay keeps the reply pending long enough for the page to be replaced first.
    slow.delayMs = 2000;
    env->backend.script(kDeletePath, slow);
    openPage();
    // The session, not the page, is watched: it has to finish the deletion after the page is gone.
    Session& session = AppStores::instance().get<Session>();
    QSignalSpy signedOutSpy(&session, &Session::signedOut);
    test::click(openDeleteDialog()->confirmButton());
    // The page is replaced only after the request has reached the backend.
    QTRY_COMPARE(env->requestsTo(kDeletePath), 1);
    // Another page takes the settings page's place.
    auto* elsewhere = new QWidget;
    nav->pushReplacement(elsewhere);
    // Replacing the page deletes it, which turns the QPointer null.
    QTRY_VERIFY(!page);
    QTRY_COMPARE(env->repliesFrom(kDeletePath), 1);
    // Once the reply arrives, the session's deleting flag clears whichever way the deletion ended.
    QTRY_VERIFY(!session.isDeletingAccount());
    if (signsOut) {
      QTRY_VERIFY(qobject_cast<Splash*>(nav->top()));
      // signedOut is emitted exactly once.
      QCOMPARE(signedOutSpy.size(), 1);
      QVERIFY(signedOut());
      QCOMPARE(SharedPreferences::instance().keys(), QStringList());
      QVERIFY(!env->secrets.values.count("server_jwt"));
      QTRY_COMPARE(shownSnack(*nav), QStringLiteral("plain: Account deleted successfully"));
    } else {
      QCOMPARE(signedOutSpy.size(), 0);
      QVERIFY(!signedOut());
      // On refusal the navigator stays on the replacement page, and the server token is kept.
      QCOMPARE(nav->top(), elsewhere);
      QCOMPARE(env->secrets.values.count("server_jwt"), size_t(1));
    }
  }

  void deletionRefusedOrFailed_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // A refusal's message, when present, is shown as the failure text.
    QTest::newRow("refused with a message")
        << 200
        << QByteArray(R"({"meta":{"code":409,"success":false,"message":"Pending invoices"}})")
        << "failure: Pending invoices";
    // Without a message the generic "Failed to delete account" is shown.
    QTest::newRow("refused without a message")
        << 200 << QByteArray(R"({"meta":{"code":400,"success":false}})")
        << "failure: Failed to delete account";
    // An HTTP error and a body that is not JSON both show "Delete account failed: " followed by
    // the error text.
    QTest::newRow("server error")
        << 500 << QByteArray(R"({"meta":{"code":500,"success":false,"message":"boom"}})")
        << "failure: Delete account failed: ";
    QTest::newRow("reply that does not decode")
        << 200 << QByteArray("<html>not json</html>") << "failure: Delete account failed: ";
  }
  void deletionRefusedOrFailed() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    env->backend.script(kDeletePath, ScriptedReply::json(body, status));
    openPage();
    test::click(openDeleteDialog()->confirmButton());
    QTRY_VERIFY(!shownSnack(*nav).isEmpty());
    QVERIFY2(shownSnack(*nav).startsWith(shown), qPrintable(shownSnack(*nav)));
    // Rows whose text ends in ": " also require the error text after the prefix.
    if (shown.endsWith(QLatin1String(": ")))
      QVERIFY(shownSnack(*nav).size() > shown.size());  // with the failure's text
    // After a failure the button is enabled again with its label, and the doctor stays signed in
    // on the page.
    QTRY_VERIFY(!page->isDeleting());
    QVERIFY(page->deleteAccountButton()->isEnabled());
    QCOMPARE(page->deleteAccountButton()->text(), QStringLiteral("Delete Account"));
    QVERIFY(!signedOut());
    QCOMPARE(nav->top(), page.data());
  }

  // While a deletion runs the button is disabled with its spinner, and
  // nothing starts a second one.
  void oneDeletionAtATime() {
    ScriptedReply slow =
        ScriptedReply::json(R"({"meta":{"code":400,"success":false,"message":"Try later"}})");
    // A delayed refusal keeps the deletion running long enough to inspect the button.
    slow.delayMs = 1500;
    env->backend.script(kDeletePath, slow);
    openPage();
    test::click(openDeleteDialog()->confirmButton());
    QTRY_COMPARE(env->requestsTo(kDeletePath), 1);
    QVERIFY(page->isDeleting());
    QVERIFY(!page->deleteAccountButton()->isEnabled());
    QVERIFY(page->deleteSpinner()->isVisible());
    // While busy, the button is disabled and shows its spinner with an empty label.
    QCOMPARE(page->deleteAccountButton()->text(), QString());
    // A second deleteAccount() call returns without sending anything, and the first deletion is
    // still running afterwards.
    test::await(page->deleteAccount());  // ends at once: one runs already
    QVERIFY(page->isDeleting());
    // The refusal's own message, "Try later", is shown.
    QTRY_COMPARE(shownSnack(*nav), QStringLiteral("failure: Try later"));
    QTRY_VERIFY(!page->isDeleting());
    QVERIFY(!page->deleteSpinner()->isVisible());
    // Only one request reached the delete endpoint in total.
    QCOMPARE(env->requestsTo(kDeletePath), 1);
  }
};

QTEST_MAIN(SettingsPageTest)
#include "test_settings_page.moc"
