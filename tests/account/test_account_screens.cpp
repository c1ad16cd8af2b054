// Sign-in, sign-up and password reset driven through their widgets against
// the identity and backend stand-ins.
#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <utility>

#include "account_fixture.h"
#include "controller/session.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "support/in_view.h"
#include "utils/app_stores.h"
#include "utils/shared_preferences.h"
#include "view/init_screen/branding_panel.h"
#include "view/init_screen/desktop_forgot_password.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/desktop_sign_up.h"
#include "view/init_screen/sign_up_success_dialog.h"
#include "view/init_screen/splash.h"
#include "view/routes.h"

using namespace vexo;
using test::AccountFixture;

namespace {

const QString kEmail = QStringLiteral("doctor@clinic.com");
const QString kPassword = QStringLiteral("Secret123");

void fillSignIn(AccountFixture& f, const QString& email, const QString& password) {
  f.type("loginEmail", email);
  f.type("loginPassword", password);
}

QString topName(AccountFixture& f) { return f.top() ? f.top()->objectName() : QString(); }

std::optional<qint64> prefInt(const char* key) {
  return SharedPreferences::instance().getInt(QString::fromLatin1(key));
}

QString loginIdToken(AccountFixture& f) {
  for (const test::RecordedRequest& r : f.backend.http().requests())
    if (r.path.contains("login-doctor"))
      return QJsonDocument::fromJson(r.body).object().value("id_token").toString();
  return {};
}

LoginForm* loginForm(AccountFixture& f) { return f.top()->findChild<LoginForm*>(); }

}  // namespace

class AccountScreensTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- Sign-in ----------------------------------------------------------------

  void signInOpensTheMainViewAndKeepsTheSession() {
    AccountFixture f;
    const qint64 doctorId = f.addDoctor(kEmail, kPassword, "Dr. House");
    test::LogCapture log;
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QCOMPARE(f.nav->depth(), 1);  // replaced, not covered

    const QString serverToken = f.secrets.values["server_jwt"];
    QVERIFY(!serverToken.isEmpty());
    QCOMPARE(TokenStore::instance().token(), std::optional<QString>(serverToken));
    QCOMPARE(prefInt(prefs::kDoctorId), std::optional<qint64>(doctorId));
    QCOMPARE(SharedPreferences::instance().getBool(prefs::kLoggedIn), std::optional<bool>(true));
    QCOMPARE(SharedPreferences::instance().getString(prefs::kUserName),
             std::optional<QString>(kEmail));
    // The native cloud session is the doctor's and is remembered.
    QCOMPARE(f.cloud.currentEmail, std::optional<QString>(kEmail));
    QCOMPARE(f.secrets.values["desktop_fb_email"], kEmail);
    QCOMPARE(f.secrets.values["desktop_fb_doctor_id"], QString::number(doctorId));
    QVERIFY(!f.cloud.methods().contains("signOut"));

    // No log line holds the server token, the password or the ID token.
    const QString idToken = loginIdToken(f);
    QVERIFY(!idToken.isEmpty());
    QVERIFY(log.contains("Login Response: "));
    for (const QString& line : log.lines()) {
      QVERIFY2(!line.contains(serverToken), qPrintable(line));
      QVERIFY2(!line.contains(kPassword), qPrintable(line));
      QVERIFY2(!line.contains(idToken), qPrintable(line));
    }
  }

  void rulesStopASignInBeforeAnythingIsSent() {
    AccountFixture f;
    fillSignIn(f, "", "abcdefg");
    f.click("signInButton");
    QCOMPARE(f.fieldError("loginEmail"), QStringLiteral("Email is required"));
    QCOMPARE(f.fieldError("loginPassword"),
             QStringLiteral("Password must be at least 8 characters"));
    fillSignIn(f, "doctor@clinic", "");
    QTest::keyClick(f.input("loginPassword"), Qt::Key_Return);
    QCOMPARE(f.fieldError("loginEmail"), QStringLiteral("Please enter a valid email"));
    QCOMPARE(f.fieldError("loginPassword"), QStringLiteral("Password is required"));
    QCOMPARE(f.identity.http().requests().size(), 0);
  }

  void twoSubmitsInQuickSuccessionStartOneSignIn() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    fillSignIn(f, kEmail, kPassword);
    QTest::keyClick(f.input("loginPassword"), Qt::Key_Return);
    QVERIFY(loginForm(f)->isBusy());
    QVERIFY(!f.find<QAbstractButton>("signInButton")->isEnabled());
    QTest::keyClick(f.input("loginPassword"), Qt::Key_Return);
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QCOMPARE(f.identity.count("signInWithPassword"), 1);
    QCOMPARE(f.backendRequests("login-doctor"), 1);
  }

  void signInFailuresShowTheirSentence_data() {
    QTest::addColumn<QString>("identityError");  // the identity service's error, or ""
    QTest::addColumn<int>("status");             // the backend's status (0: no script)
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("banner");
    QTest::newRow("typed wrong password")
        << "<wrong password>" << 0 << QByteArray() << "Incorrect email or password.";
    QTest::newRow("wrong password")
        << "INVALID_PASSWORD" << 0 << QByteArray() << "Incorrect email or password.";
    QTest::newRow("invalid credentials")
        << "INVALID_LOGIN_CREDENTIALS" << 0 << QByteArray() << "Incorrect email or password.";
    QTest::newRow("unknown e-mail")
        << "EMAIL_NOT_FOUND" << 0 << QByteArray() << "No account found for that email.";
    QTest::newRow("disabled") << "USER_DISABLED" << 0 << QByteArray()
                              << "This account has been disabled.";
    QTest::newRow("other code") << "TOO_MANY_ATTEMPTS_TRY_LATER" << 0 << QByteArray()
                                << "TOO_MANY_ATTEMPTS_TRY_LATER";
    QTest::newRow("not successful")
        << "" << 200
        << QByteArray(R"({"meta":{"code":404,"success":false,"message":"Doctor not found"}})")
        << "Doctor not found";
    QTest::newRow("no message") << "" << 200 << QByteArray(R"({"meta":{"success":false}})")
                                << "Login failed";
    QTest::newRow("no success value")
        << "" << 200 << QByteArray(R"({"meta":{"message":"Odd"}})") << "Odd";
    QTest::newRow("no data") << "" << 200 << QByteArray(R"({"meta":{"success":true}})")
                             << "Login failed";
    QTest::newRow("no meta") << "" << 200 << QByteArray(R"({"data":{"id":3,"token":"t"}})")
                             << "Something went wrong. Please try again.";
    QTest::newRow("not JSON") << "" << 200 << QByteArray("<html>")
                              << "Unexpected response from server. Please try again.";
    QTest::newRow("rejected") << "" << 403 << QByteArray("{}")
                              << "Sign-in was rejected by the server (HTTP 403).";
    QTest::newRow("waking up") << "" << 503 << QByteArray("")
                               << "Server is waking up. Please wait a few seconds and try again.";
    QTest::newRow("server error") << "" << 500 << QByteArray("{}")
                                  << "Server error (HTTP 500). Please try again.";
  }
  void signInFailuresShowTheirSentence() {
    QFETCH(QString, identityError);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, banner);
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    const bool wrongPassword = identityError == "<wrong password>";
    if (!identityError.isEmpty() && !wrongPassword)
      f.identity.failNext("signInWithPassword", test::IdentityStandIn::serviceError(identityError));
    if (status) {
      test::ScriptedReply reply = test::ScriptedReply::json(body, status);
      f.backend.script("/v1/doctor/login-doctor-windows-platform/", reply);
    }
    fillSignIn(f, kEmail, wrongPassword ? QStringLiteral("Wrong1234") : kPassword);
    f.click("signInButton");
    QTRY_VERIFY(!loginForm(f)->isBusy());
    QCOMPARE(f.banner(), banner);
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QVERIFY(f.secrets.values.find("server_jwt") == f.secrets.values.end());
    QVERIFY(!prefInt(prefs::kDoctorId));
    // Typing clears the banner.
    QTest::keyClicks(f.input("loginPassword"), "x");
    QCOMPARE(f.banner(), QString());
  }

  // A successful reply without a token leaves no token, not even an earlier doctor's.
  void aReplyWithoutTokenLeavesNoToken() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    f.secrets.values["server_jwt"] = "earlier-doctors-token";
    test::await(TokenStore::instance().hydrate());
    f.backend.script("/v1/doctor/login-doctor-windows-platform/",
                     test::ScriptedReply::json(R"({"meta":{"success":true},"data":{"id":12}})"));
    // What the session holds when the main view appears (its first request,
    // made without a token, is refused later and ends in the forced logout).
    std::optional<qint64> doctorIdShown;
    bool userNameShown = true;
    connect(f.nav.get(), &ui::Navigator::stackChanged, this, [&] {
      if (topName(f) != QStringLiteral("DesktopMainView") || doctorIdShown) return;
      doctorIdShown = prefInt(prefs::kDoctorId);
      userNameShown = SharedPreferences::instance().containsKey(prefs::kUserName);
    });
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_VERIFY(doctorIdShown.has_value());
    QVERIFY(!TokenStore::instance().token().has_value());
    QVERIFY(f.secrets.values.find("server_jwt") == f.secrets.values.end());
    QCOMPARE(doctorIdShown, std::optional<qint64>(12));
    QVERIFY(!userNameShown);
  }

  // Without a doctor id nothing is written and the sign-in fails.
  void aReplyWithoutIdWritesNothing() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    f.secrets.values["server_jwt"] = "earlier-doctors-token";
    test::await(TokenStore::instance().hydrate());
    f.backend.script("/v1/doctor/login-doctor-windows-platform/",
                     test::ScriptedReply::json(
                         R"({"meta":{"success":true},"data":{"token":"new","username":"u"}})"));
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_VERIFY(!loginForm(f)->isBusy());
    QCOMPARE(f.banner(), QStringLiteral("Something went wrong. Please try again."));
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QCOMPARE(f.secrets.values["server_jwt"], QStringLiteral("earlier-doctors-token"));
    QVERIFY(SharedPreferences::instance().keys().isEmpty());
    QVERIFY(!f.cloud.methods().contains("signInWithEmailAndPassword"));
  }

  // Doctor ids are 64-bit: ids past 2^31-1, and past 2^53 where a double
  // would round them, sign in and are stored exactly.
  void aDoctorIdOfSixtyFourBitsSignsIn_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("2^31") << QByteArray("2147483648");
    QTest::newRow("2^53+1") << QByteArray("9007199254740993");
  }
  void aDoctorIdOfSixtyFourBitsSignsIn() {
    QFETCH(QByteArray, id);
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    // The backend knows the doctor under that id, so the main view's first
    // loads are answered (an unknown doctor's token would log it out).
    f.backend.addDoctorWithId(id.toLongLong(), QStringLiteral("uid-64"), QStringLiteral("Dr. Big"));
    const QByteArray token = f.backend.issueToken(id.toLongLong()).toUtf8();
    f.backend.script("/v1/doctor/login-doctor-windows-platform/",
                     test::ScriptedReply::json(R"({"meta":{"success":true},"data":{"id":)" + id +
                                               R"(,"token":")" + token + R"("}})"));
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QCOMPARE(prefInt(prefs::kDoctorId), std::optional<qint64>(id.toLongLong()));
    QCOMPARE(f.secrets.values["desktop_fb_doctor_id"], QString::fromLatin1(id));
    // The main view's first load names the doctor by the same id.
    QTRY_VERIFY(f.backendRequests("list-patient") > 0);
    for (const test::RecordedRequest& r : f.backend.http().requests())
      if (r.path.contains("list-patient"))
        QVERIFY2(r.body.contains(R"("doctor_id":)" + id), r.body.constData());
  }

  // A failed native sign-in signs the other account's native session out and
  // forgets the credentials remembered before: the next start restores nobody.
  void aFailedNativeSignInEndsAnotherAccountsCloudSession() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    f.secrets.values["desktop_fb_email"] = "other@clinic.com";
    f.secrets.values["desktop_fb_password"] = "OtherPass1";
    f.secrets.values["desktop_fb_doctor_id"] = "99";
    f.cloud.currentEmail = QStringLiteral("other@clinic.com");  // restored at start-up
    f.cloud.signInFailure = QStringLiteral("network-request-failed");
    test::LogCapture log;
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));  // the sign-in stands
    QVERIFY(f.cloud.methods().contains("signOut"));
    QVERIFY(!f.cloud.currentEmail.has_value());
    QVERIFY(log.contains("Desktop Firebase native sign-in failed: "));
    for (const char* key : {"desktop_fb_email", "desktop_fb_password", "desktop_fb_doctor_id"})
      QVERIFY2(!f.secrets.values.count(key), key);
  }

  // A refused sign-in request also runs the forced logout: one fresh sign-in screen.
  void aRefusedSignInRequestLeavesOneFreshSignInScreen() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    AuthSession::navigatorKey = f.nav.get();
    QWidget* first = f.top();
    test::LogCapture log;
    f.backend.failPath("/v1/doctor/login-doctor-windows-platform/", 401);
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_VERIFY(f.top() != first);
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QCOMPARE(f.nav->depth(), 1);
    // The old screen's sign-in ends without touching the new one.
    QTRY_VERIFY(log.contains("Desktop login post-auth failure: "));
    QCOMPARE(loginForm(f)->errorText(), std::nullopt);
    // The forced logout ends when its sign-in screen is replaced.
    QVERIFY(AuthSession::handling);
    f.nav->pushReplacement(new QWidget);
    QTRY_VERIFY(!AuthSession::handling);
    AuthSession::navigatorKey = nullptr;
  }

  void unticked_keepMeLoggedInStoresFalse() {
    AccountFixture f;
    f.addDoctor(kEmail, kPassword, "Dr. House");
    fillSignIn(f, kEmail, kPassword);
    f.click("keepLoggedIn");
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QCOMPARE(SharedPreferences::instance().getBool(prefs::kLoggedIn), std::optional<bool>(false));
  }

  void twoPanesFrom980Pixels() {
    AccountFixture f;
    auto* login = qobject_cast<DesktopLogin*>(f.top());
    f.nav->resize(979, 720);
    QVERIFY(!login->brandingPanel()->isVisible());
    QVERIFY(login->form()->findChild<QWidget*>("crossPlatformBox")->isVisible());
    f.nav->resize(980, 720);
    QVERIFY(login->brandingPanel()->isVisible());
    QVERIFY(!login->form()->findChild<QWidget*>("crossPlatformBox")->isVisible());
    QCOMPARE(login->form()->width(), login->brandingPanel()->width());
    QVERIFY(login->form()->isCompact());  // 490 wide
    f.nav->resize(1600, 900);
    QVERIFY(!login->form()->isCompact());
  }

  // At the common laptop sizes each account form is whole in view, down to
  // its last line ("Already have an account? Sign in" on the sign-up form).
  void formsAreWholeInViewAtLaptopSizes_data() {
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<QSize>("window");
    for (const QSize window : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
      QTest::addRow("sign-in %dx%d", window.width(), window.height()) << false << window;
      QTest::addRow("sign-up %dx%d", window.width(), window.height()) << true << window;
    }
  }
  void formsAreWholeInViewAtLaptopSizes() {
    QFETCH(bool, signUp);
    QFETCH(QSize, window);
    AccountFixture f;
    f.nav->resize(window);
    if (signUp) f.click("createAccountLink");
    QCOMPARE(topName(f), signUp ? QStringLiteral("DesktopSignUp") : QStringLiteral("DesktopLogin"));
    const char* action = signUp ? "createAccountButton" : "signInButton";
    const char* last = signUp ? "signInLink" : "createAccountLink";
    QWidget* top = f.top();
    QTRY_VERIFY2(test::wholeInView(top->findChild<QWidget*>(action)), action);
    QTRY_VERIFY2(test::wholeInView(top->findChild<QWidget*>(last)), last);
    // Nothing to scroll to: the whole form is shown.
    for (QScrollArea* scroll : top->findChildren<QScrollArea*>())
      if (scroll->isVisible()) QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
  }

  void eyeButtonShowsAndHidesThePassword() {
    AccountFixture f;
    QLineEdit* password = f.input("loginPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    f.click("loginPasswordToggle");
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    f.click("loginPasswordToggle");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
  }

  // ---- Sign-up ----------------------------------------------------------------

  void signUpThenSignInWithTheNewAccount() {
    AccountFixture f;
    test::LogCapture log;
    f.click("createAccountLink");
    QCOMPARE(topName(f), QStringLiteral("DesktopSignUp"));
    f.type("signUpName", "  Dr. Grey ");
    f.type("signUpEmail", "grey@clinic.com");
    f.type("signUpPassword", "Newpass12");
    f.type("signUpConfirm", "Newpass12");
    QTest::keyClick(f.input("signUpConfirm"), Qt::Key_Return);
    QTRY_COMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
    QCOMPARE(f.find<QLabel>("successEmail")->text(), QStringLiteral("grey@clinic.com"));

    // The registration carried the identity token and the trimmed name.
    QCOMPARE(f.backendRequests("signup-doctor"), 1);
    const test::RecordedRequest reg = [&] {
      for (const auto& r : f.backend.http().requests())
        if (r.path.contains("signup-doctor")) return r;
      return test::RecordedRequest{};
    }();
    const QJsonObject body = QJsonDocument::fromJson(reg.body).object();
    QCOMPARE(body.keys(), (QStringList{"id_token", "name"}));
    QCOMPARE(body.value("name").toString(), QStringLiteral("Dr. Grey"));
    const QString serverToken = f.secrets.values["server_jwt"];
    QVERIFY(!serverToken.isEmpty());
    QVERIFY(log.contains("SignUp Response: "));
    for (const QString& line : log.lines()) QVERIFY2(!line.contains(serverToken), qPrintable(line));
    QVERIFY(!prefInt(prefs::kDoctorId));  // nobody is signed in

    // The dialog ignores clicks outside it, and Escape.
    QTest::mouseClick(f.top()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
    QTest::keyClick(f.top(), Qt::Key_Escape);
    QCOMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
    f.click("continueToSignIn");
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QCOMPARE(f.nav->depth(), 2);  // the first sign-in screen stays beneath

    fillSignIn(f, "grey@clinic.com", "Newpass12");
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QCOMPARE(f.nav->depth(), 1);  // no sign-in screen stays beneath the main view
    QVERIFY(prefInt(prefs::kDoctorId).has_value());
  }

  // A deleted account leaves nothing behind at either service: the old
  // password no longer signs in, and the same address signs up and in anew.
  void aDeletedAccountsAddressSignsUpAgain() {
    AccountFixture f;
    const qint64 oldId = f.addDoctor(kEmail, kPassword, "Dr. House");
    const int splashDelay = std::exchange(Splash::delayMs(), 0);
    auto restoreSplash = qScopeGuard([splashDelay] { Splash::delayMs() = splashDelay; });
    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));

    const Session::Deletion deletion =
        test::await(AppStores::instance().get<Session>().deleteAccount());
    QCOMPARE(int(deletion.status), int(Session::Deletion::Status::deleted));
    QVERIFY(!prefInt(prefs::kDoctorId));
    QVERIFY(!f.identity.hasAccount(kEmail));
    QCOMPARE(f.backend.doctorCount(), 0);
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopLogin"));

    fillSignIn(f, kEmail, kPassword);
    f.click("signInButton");
    QTRY_COMPARE(f.banner(), QStringLiteral("No account found for that email."));

    f.click("createAccountLink");
    QCOMPARE(topName(f), QStringLiteral("DesktopSignUp"));
    f.type("signUpName", "Dr. House");
    f.type("signUpEmail", kEmail);
    f.type("signUpPassword", "Another12");
    f.type("signUpConfirm", "Another12");
    f.click("createAccountButton");
    QTRY_COMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
    f.click("continueToSignIn");
    fillSignIn(f, kEmail, "Another12");
    f.click("signInButton");
    QTRY_COMPARE(topName(f), QStringLiteral("DesktopMainView"));
    QVERIFY(prefInt(prefs::kDoctorId).has_value());
    QVERIFY(*prefInt(prefs::kDoctorId) != oldId);
  }

  void signUpRulesAndTheConfirmationRule() {
    AccountFixture f;
    f.click("createAccountLink");
    f.type("signUpEmail", "grey@clinic.com");
    f.type("signUpPassword", "Newpass12");
    f.type("signUpConfirm", "Newpass12");
    QCOMPARE(f.fieldError("signUpName"), QString());  // not validated while typing
    // A change of the password with a confirmation typed checks every field.
    QTest::keyClicks(f.input("signUpPassword"), "3");
    QCOMPARE(f.fieldError("signUpConfirm"), QStringLiteral("Passwords do not match"));
    QCOMPARE(f.fieldError("signUpName"), QStringLiteral("Name is required"));
    QCOMPARE(f.fieldError("signUpPassword"), QString());
    f.type("signUpName", " a ");
    f.type("signUpPassword", "abcdefg1");
    f.click("createAccountButton");
    QCOMPARE(f.fieldError("signUpName"), QStringLiteral("Name must be at least 2 characters"));
    QCOMPARE(f.fieldError("signUpPassword"),
             QStringLiteral("Include uppercase, lowercase, and number"));
    QCOMPARE(f.identity.count("signUp"), 0);
  }

  void signUpFailures_data() {
    QTest::addColumn<QString>("identityError");
    QTest::addColumn<QByteArray>("reply");  // the backend's 200 reply, or "" for the stand-in's
    QTest::addColumn<QString>("banner");    // "" when the dialog is shown
    QTest::addColumn<bool>("tokenStored");
    QTest::newRow("email exists") << "EMAIL_EXISTS" << QByteArray()
                                  << "An account with that email already exists." << false;
    // The service's detail after " : " is not part of the code.
    QTest::newRow("weak") << "WEAK_PASSWORD : Password should be at least 6 characters"
                          << QByteArray() << "Password is too weak. Use at least 8 characters."
                          << false;
    QTest::newRow("invalid email")
        << "INVALID_EMAIL" << QByteArray() << "Please enter a valid email address." << false;
    QTest::newRow("refused with message")
        << "" << QByteArray(R"({"meta":{"success":false,"message":"Doctor already registered"}})")
        << "Doctor already registered" << false;
    QTest::newRow("refused without message")
        << "" << QByteArray(R"({"meta":{"success":false}})") << "Registration failed" << false;
    QTest::newRow("no meta") << "" << QByteArray("{}") << "Registration failed" << false;
    QTest::newRow("not JSON") << "" << QByteArray("oops")
                              << "Something went wrong. Please try again." << false;
    QTest::newRow("success without data")
        << "" << QByteArray(R"({"meta":{"success":true}})") << "" << false;
    QTest::newRow("empty token") << ""
                                 << QByteArray(R"({"meta":{"success":true},"data":{"token":""}})")
                                 << "" << false;
    QTest::newRow("success") << "" << QByteArray() << "" << true;
  }
  void signUpFailures() {
    QFETCH(QString, identityError);
    QFETCH(QByteArray, reply);
    QFETCH(QString, banner);
    QFETCH(bool, tokenStored);
    AccountFixture f;
    f.addDoctor("taken@clinic.com", kPassword, "Dr. Taken");
    if (!identityError.isEmpty())
      f.identity.failNext("signUp", test::IdentityStandIn::serviceError(identityError));
    if (!reply.isEmpty())
      f.backend.script("/v1/doctor/signup-doctor-windows-platform/",
                       test::ScriptedReply::json(reply));
    f.click("createAccountLink");
    f.type("signUpName", "Dr. Grey");
    f.type("signUpEmail", "grey@clinic.com");
    f.type("signUpPassword", "Newpass12");
    f.type("signUpConfirm", "Newpass12");
    f.click("createAccountButton");
    auto* form = f.nav->findChild<SignUpForm*>();
    QTRY_VERIFY(!form->isBusy());
    if (banner.isEmpty()) {
      QCOMPARE(topName(f), QStringLiteral("SignUpSuccessDialog"));
    } else {
      QCOMPARE(topName(f), QStringLiteral("DesktopSignUp"));
      QCOMPARE(f.banner(), banner);
      QCOMPARE(f.input("signUpEmail")->text(), QStringLiteral("grey@clinic.com"));  // kept
    }
    if (!identityError.isEmpty()) QCOMPARE(f.backendRequests("signup-doctor"), 0);
    QCOMPARE(f.secrets.values.count("server_jwt") == 1, tokenStored);
  }

  void signUpBackAndSignInLink() {
    AccountFixture f;
    QWidget* first = f.top();
    f.click("createAccountLink");
    f.click("signUpBack");
    QCOMPARE(f.top(), first);
    f.click("createAccountLink");
    f.click("signInLink");
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QVERIFY(f.top() != first);  // a new sign-in screen in the sign-up screen's place
    QCOMPARE(f.nav->depth(), 2);
  }

  // ---- Password reset ----------------------------------------------------------------

  void resetSendsTheLinkAndShowsTheAddress() {
    AccountFixture f;
    f.click("forgotPasswordLink");
    QCOMPARE(topName(f), QStringLiteral("DesktopForgotPassword"));
    auto* form = f.nav->findChild<ForgotPasswordForm*>();
    f.click("sendResetLinkButton");
    QCOMPARE(f.fieldError("resetEmail"), QStringLiteral("Email is required"));
    f.type("resetEmail", "   ");
    f.click("sendResetLinkButton");
    QCOMPARE(f.fieldError("resetEmail"), QStringLiteral("Please enter a valid email"));
    QVERIFY(f.cloud.calls.isEmpty());

    f.type("resetEmail", "Doctor@Clinic.com");
    QTest::keyClick(f.input("resetEmail"), Qt::Key_Return);
    QTRY_VERIFY(form->isSent());
    QCOMPARE(f.cloud.methods(), QStringList{"sendPasswordResetEmail"});
    QCOMPARE(f.cloud.calls[0].second.toMap().value(QStringLiteral("email")).toString(),
             QStringLiteral("Doctor@Clinic.com"));
    QCOMPARE(f.find<QLabel>("sentEmail")->text(), QStringLiteral("Doctor@Clinic.com"));

    f.click("tryDifferentEmail");
    QVERIFY(!form->isSent());
    QCOMPARE(f.input("resetEmail")->text(), QString());
    QCOMPARE(f.banner(), QString());

    f.type("resetEmail", "doctor@clinic.com");
    f.click("sendResetLinkButton");
    QTRY_VERIFY(form->isSent());
    f.click("backToSignInButton");
    QCOMPARE(topName(f), QStringLiteral("DesktopLogin"));
    QCOMPARE(f.nav->depth(), 2);  // a new sign-in screen in its place
  }

  void resetFailures_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("banner");
    QTest::newRow("no account") << "user-not-found"
                                << "There is no user record."
                                << "No account found with this email address.";
    QTest::newRow("service wording") << "too-many-requests"
                                     << "Try again later."
                                     << "Try again later.";
    QTest::newRow("no message") << "invalid-email"
                                << ""
                                << "Something went wrong. Please try again.";
    QTest::newRow("no plug-in") << "missing_plugin"
                                << "No plug-in answers this channel"
                                << "Something went wrong. Please try again.";
    QTest::newRow("no cloud app") << "no-app"
                                  << "No Firebase App '[DEFAULT]' has been created"
                                  << "Something went wrong. Please try again.";
  }
  void resetFailures() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, banner);
    AccountFixture f;
    f.cloud.resetFailureCode = code;
    f.cloud.resetFailureMessage = message;
    f.click("forgotPasswordLink");
    auto* form = f.nav->findChild<ForgotPasswordForm*>();
    f.type("resetEmail", "doctor@clinic.com");
    f.click("sendResetLinkButton");
    QTRY_VERIFY(!form->isBusy());
    QVERIFY(!form->isSent());
    QCOMPARE(f.banner(), banner);
    QCOMPARE(f.input("resetEmail")->text(), QStringLiteral("doctor@clinic.com"));
  }

  void whileAResetRunsEnterStartsNothingAndBackStillWorks() {
    AccountFixture f;
    QWidget* first = f.top();
    f.cloud.replyDelayMs = 300;
    f.click("forgotPasswordLink");
    auto* form = f.nav->findChild<ForgotPasswordForm*>();
    f.type("resetEmail", "doctor@clinic.com");
    QTest::keyClick(f.input("resetEmail"), Qt::Key_Return);
    QVERIFY(form->isBusy());
    QTest::keyClick(f.input("resetEmail"), Qt::Key_Return);
    f.click("sendResetLinkButton");
    f.click("forgotBack");
    QCOMPARE(f.top(), first);
    // The one request is answered, and its answer delivered, after the screen went.
    QTRY_COMPARE(f.cloud.replies, 1);
    ui::testing::flushMessages();
    QCOMPARE(f.cloud.calls.size(), 1);
    QCOMPARE(f.top(), first);
  }

  // ---- Routes ------------------------------------------------------------------------

  // The route table builds each account screen: the forms reach one another
  // only through it.
  void routeTableBuildsEachAccountScreen() {
    const struct {
      QWidget* (*make)();
      const char* name;
    } screens[] = {{routes::makeLogin, "DesktopLogin"},
                   {routes::makeSignUp, "DesktopSignUp"},
                   {routes::makeForgotPassword, "DesktopForgotPassword"}};
    for (const auto& screen : screens) {
      std::unique_ptr<QWidget> made(screen.make());
      QCOMPARE(made->objectName(), QString::fromLatin1(screen.name));
      QCOMPARE(QByteArray(made->metaObject()->className()), QByteArray("vexo::") + screen.name);
    }
  }
};

QTEST_MAIN(AccountScreensTest)
#include "test_account_screens.moc"
