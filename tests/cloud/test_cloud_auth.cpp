// The cloud authentication plug-in against the identity stand-in, through the
// app's CloudAuth client: sign-in and its failures, the ID token and its
// refresh, sign-out, the password-reset request, and what reaches the logs.
#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>
#include <vector>

#include "cloud_fixture.h"
#include "services/platform/cloud_auth.h"
#include "standins/identity_standin.h"
#include "support/test_support.h"
#include "utils/platform_exception.h"

using vexo::CloudAuth;
using vexo::CloudUser;
using vexo::PlatformException;
using vexo::test::await;
using vexo::test::IdentityStandIn;

namespace {

// The key the identity server expects; init restores it after badApiKeyIsReported changes it, and
// logsHoldNoSecrets checks it never appears in a log line.
const QString kApiKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnop");
const QString kEmail = QStringLiteral("doctor@example.com");
const QString kPassword = QStringLiteral("correct horse 1");

// The failure of `task`, or an empty code when it succeeded.
template <class T>
PlatformException failureOf(QCoro::Task<T>&& task) {
  // Only PlatformException is caught; any other exception escapes and fails the test, and callers
  // compare code() against a string or test isEmpty().
  try {
    await(std::move(task));
  } catch (const PlatformException& e) {
    return e;
  }
  return PlatformException(QString(), QString());
}

// A body that is not a JSON object gives an empty object, so later value lookups come back
// undefined and the comparisons fail rather than crash.
QJsonObject jsonBody(const vexo::test::RecordedRequest& request) {
  return QJsonDocument::fromJson(request.body).object();
}

// Matches the whole path exactly and keeps arrival order, so a path under a prefix does not match
// the unprefixed form; the key travels in the query and is read separately with queryValue.
QList<vexo::test::RecordedRequest> requestsTo(IdentityStandIn& identity, const QString& path) {
  QList<vexo::test::RecordedRequest> found;
  for (const auto& r : identity.http().requests())
    if (r.path == path) found << r;
  return found;
}

}  // namespace

// QTest runs the private slots in declaration order, which initialisation relies on; one identity
// server and one account serve the whole case, and init resets whatever a test changed.
class CloudAuthTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<IdentityStandIn> identity_;
  QString uid_;
  // The token request count taken in init; refreshes() subtracts it, so a test counts only its own
  // refreshes even though the server's count runs across tests.
  int refreshesBefore_ = 0;

  // Token refreshes that reached the service during this test.
  int refreshes() const { return identity_->count(QStringLiteral("token")) - refreshesBefore_; }

  // Storage also points at the identity server so every origin is a loopback http address that
  // initialisation accepts; tokenOrigin stays empty, so token requests go to the same origin.
  vexo::test::CloudSettings settings(const QString& apiKey) const {
    vexo::test::CloudSettings s;
    s.apiKey = apiKey;
    s.identityOrigin = identity_->origin();
    s.storageOrigin = identity_->origin();
    return s;
  }

  // A failed sign-in throws out of await and fails the calling test.
  CloudUser signIn() { return await(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword)); }

 private slots:
  void initTestCase() {
    vexo::test::isolateUserFiles();
    vexo::test::registerCloudPlugins();
    // The server takes the key it accepts at construction; isRunning is checked before the account
    // is added.
    identity_ = std::make_unique<IdentityStandIn>(kApiKey);
    QVERIFY(identity_->isRunning());
    // The uid the server assigns is kept so later tests can compare it with what the client
    // reports.
    uid_ = identity_->addAccount(kEmail, kPassword);
  }

  void init() {
    // Every setting a test may change is reset here: token lifetime, enumeration protection, key,
    // password, disabled flag and the token delay, then the recorded requests and the refresh
    // baseline.
    identity_->setIdTokenLifetime(3600);
    identity_->setEmailEnumerationProtection(false);
    identity_->setApiKey(kApiKey);
    identity_->setPassword(kEmail, kPassword);
    identity_->setDisabled(kEmail, false);
    identity_->setDelay(QStringLiteral("token"), 0);
    identity_->http().clearRequests();
    refreshesBefore_ = identity_->count(QStringLiteral("token"));
  }

  void cleanup() {
    // Signing out after each test lets the next one start signed out; signInReportsUserAndState
    // expects a null first state.
    if (vexo::test::await(CloudAuth::currentUser())) await(CloudAuth::signOut());
  }

  // Runs first: nothing works before the app is initialised, and options
  // without a key or with a clear-text remote origin are refused.
  void initialisation() {
    // No initializeApp has run yet, so sign-in is refused before any request is sent.
    QCOMPARE(failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword)).code(),
             QStringLiteral("no-app"));

    // An empty key must be refused, and the message must name the missing option.
    vexo::test::applyCloudSettings(settings(QString()));
    PlatformException noKey = failureOf(CloudAuth::initializeApp());
    QCOMPARE(noKey.code(), QStringLiteral("invalid-options"));
    QVERIFY2(noKey.message().contains(QLatin1String("apiKey")), qPrintable(noKey.message()));

    auto remote = settings(kApiKey);
    // Clear-text http to a non-loopback host is refused even with a valid key.
    remote.identityOrigin = QStringLiteral("http://identity.example.com");
    vexo::test::applyCloudSettings(remote);
    QCOMPARE(failureOf(CloudAuth::initializeApp()).code(), QStringLiteral("invalid-options"));
    // A refused initialisation leaves no app behind.
    QCOMPARE(failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword)).code(),
             QStringLiteral("no-app"));
    // None of the refused attempts above sent anything to the identity server.
    QCOMPARE(identity_->http().requests().size(), 0);

    // Leaves a working app for every later test.
    vexo::test::initializeCloudApp(settings(kApiKey));
    QVERIFY(!await(CloudAuth::currentUser()));
  }

  // An origin may carry a path prefix; anything but a plain http(s) address,
  // and clear text to another machine, is refused.
  void originOptions_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("code");  // empty: accepted
    // Accepted rows use loopback http or https; refused rows carry a query, fragment, user info,
    // another scheme, no host, or http to a remote host. Port 1 is fine because initialisation
    // sends no request.
    QTest::newRow("prefix") << "http://127.0.0.1:1/identitytoolkit.googleapis.com"
                            << "";
    QTest::newRow("prefix, trailing /") << "http://127.0.0.1:1/gw/identity/"
                                        << "";
    QTest::newRow("https with prefix") << "https://gateway.example.com/identity"
                                       << "";
    QTest::newRow("localhost") << "http://localhost:1"
                               << "";
    QTest::newRow("query") << "http://127.0.0.1:1/gw?x=1"
                           << "invalid-options";
    QTest::newRow("fragment") << "http://127.0.0.1:1/gw#x"
                              << "invalid-options";
    QTest::newRow("user info") << "http://user:pw@127.0.0.1:1"
                               << "invalid-options";
    QTest::newRow("other scheme") << "ftp://127.0.0.1:1/gw"
                                  << "invalid-options";
    QTest::newRow("no host") << "http:///gw"
                             << "invalid-options";
    QTest::newRow("clear text elsewhere") << "http://gateway.example.com/identity"
                                          << "invalid-options";
  }
  void originOptions() {
    QFETCH(QString, origin);
    QFETCH(QString, code);
    // Each option is tested in turn while the other two keep valid loopback origins; the ternary
    // binds target to the chosen field by reference.
    for (const char* option : {"identity", "token", "storage"}) {
      auto s = settings(kApiKey);
      QString& target = qstrcmp(option, "identity") == 0 ? s.identityOrigin
                        : qstrcmp(option, "token") == 0  ? s.tokenOrigin
                                                         : s.storageOrigin;
      target = origin;
      vexo::test::applyCloudSettings(s);
      const PlatformException failure = failureOf(CloudAuth::initializeApp());
      // For accepted rows code is empty, and failureOf also returns an empty code on success, so
      // one comparison covers both outcomes.
      QVERIFY2(failure.code() == code, qPrintable(option + (": " + failure.message())));
    }
    // The last iteration may have left a refused or gateway-pointing app, so the default app is
    // rebuilt.
    vexo::test::initializeCloudApp(settings(kApiKey));
    // Initialisation alone made no request to the identity server, whatever the row.
    QCOMPARE(identity_->http().requests().size(), 0);
  }

  // Each service under its own path prefix, the root refused: sign-in,
  // token refresh and the password-reset request all reach it.
  void prefixedOrigins() {
    // A second server whose identity and token services answer only under their own prefixes, with
    // the same key and account.
    IdentityStandIn gateway(kApiKey);
    gateway.setPrefixes(QStringLiteral("/identitytoolkit.googleapis.com"),
                        QStringLiteral("/securetoken.googleapis.com"));
    gateway.addAccount(kEmail, kPassword);
    auto s = settings(kApiKey);
    // The trailing slash on the identity origin must not produce a double slash: the expected
    // paths below contain single slashes.
    s.identityOrigin = gateway.identityOrigin() + QStringLiteral("/");
    s.tokenOrigin = gateway.tokenOrigin();
    vexo::test::initializeCloudApp(s);
    // The guard restores the default app even when a failed check returns early from the test.
    const auto restore = qScopeGuard([this] { vexo::test::initializeCloudApp(settings(kApiKey)); });

    QCOMPARE(signIn().email, kEmail);
    // Forcing the refresh sends the one token request, which must go to the token origin.
    QVERIFY(gateway.verifyIdToken(await(CloudAuth::idToken(true))));
    await(CloudAuth::sendPasswordResetEmail(kEmail));
    QStringList paths;
    for (const auto& r : gateway.http().requests()) paths << r.path;
    // Order matters: sign-in, the lookup made with the new ID token, the forced refresh, then the
    // reset request.
    QCOMPARE(paths, QStringList({"/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword",
                                 "/identitytoolkit.googleapis.com/v1/accounts:lookup",
                                 "/securetoken.googleapis.com/v1/token",
                                 "/identitytoolkit.googleapis.com/v1/accounts:sendOobCode"}));
    QCOMPARE(gateway.oobRequests().size(), 1);
  }

  // A redirect is an answer: the password never goes to the other origin.
  void redirectsAreNotFollowed_data() {
    QTest::addColumn<int>("status");
    // addRow formats each status into the row name, for example "307".
    for (int status : {302, 307, 308}) QTest::addRow("%d", status) << status;
  }
  void redirectsAreNotFollowed() {
    QFETCH(int, status);
    vexo::test::HttpStandIn redirecting;
    // The reply points at the real identity server's sign-in URL, key included, so following it
    // would show up in identity_'s requests.
    vexo::test::ScriptedReply moved = vexo::test::ScriptedReply::json("{}", status);
    moved.headers.insert(
        QStringLiteral("Location"),
        identity_->origin() + QStringLiteral("/v1/accounts:signInWithPassword?key=") + kApiKey);
    redirecting.script("POST", "/v1/accounts:signInWithPassword", moved);
    auto s = settings(kApiKey);
    s.identityOrigin = redirecting.origin();
    vexo::test::initializeCloudApp(s);
    const auto restore = qScopeGuard([this] { vexo::test::initializeCloudApp(settings(kApiKey)); });

    const PlatformException failure =
        failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
    // The redirect surfaces as internal-error, the redirecting server saw exactly one request, the
    // identity server saw none, and no user was signed in.
    QCOMPARE(failure.code(), QStringLiteral("internal-error"));
    QCOMPARE(redirecting.requests().size(), 1);
    QCOMPARE(identity_->http().requests().size(), 0);
    QVERIFY(!await(CloudAuth::currentUser()));
  }

  void signInReportsUserAndState() {
    vexo::test::EventRecorder states(QStringLiteral("vexo/cloud_auth/auth_state"));
    // The current state arrives first.
    QTRY_COMPARE(states.events().size(), 1);
    // Signed out by cleanup, so the first state is a null value.
    QVERIFY(states.events().first().isNull());

    const CloudUser user = signIn();
    QCOMPARE(user.uid, uid_);
    QCOMPARE(user.email, kEmail);
    const auto current = await(CloudAuth::currentUser());
    QVERIFY(current);
    QCOMPARE(current->uid, uid_);
    QTRY_COMPARE(states.events().size(), 2);
    // The second state event is a map carrying the signed-in uid.
    QCOMPARE(states.events().last().toMap().value(QStringLiteral("uid")).toString(), uid_);

    const auto signIns = requestsTo(*identity_, QStringLiteral("/v1/accounts:signInWithPassword"));
    QCOMPARE(signIns.size(), 1);
    // The key is sent as a query parameter and the body as JSON.
    QCOMPARE(signIns.first().queryValue(QStringLiteral("key")), kApiKey);
    QVERIFY(signIns.first().header(QStringLiteral("content-type")).startsWith("application/json"));
    const QJsonObject body = jsonBody(signIns.first());
    QCOMPARE(body.value(QStringLiteral("email")).toString(), kEmail);
    QCOMPARE(body.value(QStringLiteral("password")).toString(), kPassword);
    QCOMPARE(body.value(QStringLiteral("returnSecureToken")).toBool(), true);
    // The account behind the new token is looked up with that token.
    const auto lookups = requestsTo(*identity_, QStringLiteral("/v1/accounts:lookup"));
    QCOMPARE(lookups.size(), 1);
    QVERIFY(identity_->verifyIdToken(jsonBody(lookups.first()).value("idToken").toString()));
  }

  void signInFailures_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("protection");
    QTest::addColumn<bool>("disabled");
    // When scripted is non-empty, failNext makes the server answer the next sign-in with
    // serviceError(scripted, scriptedStatus) instead of checking the credentials.
    QTest::addColumn<QString>("scripted");  // a message the service answers instead
    QTest::addColumn<int>("scriptedStatus");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown e-mail")
        << "nobody@example.com" << kPassword << false << false << QString() << 0 << "user-not-found"
        << "EMAIL_NOT_FOUND";
    QTest::newRow("wrong password")
        << kEmail << "wrong password" << false << false << QString() << 0 << "wrong-password"
        << "INVALID_PASSWORD";
    // With enumeration protection on, a wrong password is reported as invalid-credential rather
    // than wrong-password.
    QTest::newRow("wrong password, enumeration protection")
        << kEmail << "wrong password" << true << false << QString() << 0 << "invalid-credential"
        << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("malformed e-mail")
        << "not-an-email" << kPassword << false << false << QString() << 0 << "invalid-email"
        << "INVALID_EMAIL";
    QTest::newRow("disabled account")
        << kEmail << kPassword << false << true << QString() << 0 << "user-disabled"
        << "USER_DISABLED";
    const QString throttled = QStringLiteral(
        "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled.");
    // The full service text, including what follows the colon, becomes the message, while the code
    // is too-many-requests.
    QTest::newRow("throttled") << kEmail << kPassword << false << false << throttled << 400
                               << "too-many-requests" << throttled;
    QTest::newRow("unknown service error")
        << kEmail << kPassword << false << false << "SOMETHING_NEW" << 400 << "internal-error"
        << "SOMETHING_NEW";
  }

  void signInFailures() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, protection);
    QFETCH(bool, disabled);
    QFETCH(QString, scripted);
    QFETCH(int, scriptedStatus);
    QFETCH(QString, code);
    QFETCH(QString, message);
    identity_->setEmailEnumerationProtection(protection);
    identity_->setDisabled(kEmail, disabled);
    if (!scripted.isEmpty())
      identity_->failNext(QStringLiteral("signInWithPassword"),
                          IdentityStandIn::serviceError(scripted, scriptedStatus));

    const PlatformException failure =
        failureOf(CloudAuth::signInWithEmailAndPassword(email, password));
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.message(), message);
    // No failure leaves a user signed in.
    QVERIFY(!await(CloudAuth::currentUser()));
  }

  void replyWithoutServiceErrorIsInternal() {
    vexo::test::ScriptedReply plain;
    // A plain-text 500 with no service error body still fails as internal-error, and the message
    // carries the status number.
    plain.status = 500;
    plain.body = "upstream exploded";
    plain.contentType = "text/plain";
    identity_->failNext(QStringLiteral("signInWithPassword"), plain);
    const PlatformException failure =
        failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
    QCOMPARE(failure.code(), QStringLiteral("internal-error"));
    QVERIFY2(failure.message().contains(QLatin1String("500")), qPrintable(failure.message()));
  }

  void badApiKeyIsReported() {
    // The server now expects another key while the app still sends kApiKey.
    identity_->setApiKey(QStringLiteral("another-key"));
    const PlatformException failure =
        failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
    QCOMPARE(failure.code(), QStringLiteral("invalid-api-key"));
    QCOMPARE(failure.message(), QStringLiteral("API key not valid. Please pass a valid API key."));
  }

  void unreachableServiceIsNetworkFailure() {
    int closedPort;
    {
      vexo::test::HttpStandIn gone;
      closedPort = gone.port();
    }
    auto s = settings(kApiKey);
    s.identityOrigin = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    vexo::test::initializeCloudApp(s);
    const PlatformException failure =
        failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
    // The default app is restored before the comparison, so a failed check does not leave later
    // tests pointing at the closed port.
    vexo::test::initializeCloudApp(settings(kApiKey));
    QCOMPARE(failure.code(), QStringLiteral("network-request-failed"));
  }

  void freshTokenIsNotRefreshed() {
    signIn();
    // With the one-hour lifetime set in init, the cached token is returned twice and no token
    // request is sent.
    const QString first = await(CloudAuth::idToken());
    const QString second = await(CloudAuth::idToken());
    QCOMPARE(second, first);
    QCOMPARE(refreshes(), 0);
    const auto claims = identity_->verifyIdToken(first);
    QVERIFY(claims);
    QCOMPARE(claims->uid, uid_);

    // Forced, it is refreshed even though it is fresh.
    vexo::test::EventRecorder tokens(QStringLiteral("vexo/cloud_auth/id_token"));
    QTRY_COMPARE(tokens.events().size(), 1);  // the current user, on listen
    const QString forced = await(CloudAuth::idToken(true));
    QVERIFY(forced != first);
    QVERIFY(identity_->verifyIdToken(forced));
    QCOMPARE(refreshes(), 1);
    QTRY_COMPARE(tokens.events().size(), 2);
    QCOMPARE(tokens.events().last().toMap().value(QStringLiteral("uid")).toString(), uid_);
  }

  void tokenIsRefreshedBeforeItExpires() {
    // Right after sign-in the token is already inside the refresh margin, so the first idToken
    // call refreshes exactly once.
    identity_->setIdTokenLifetime(240);  // expires within the five-minute margin
    signIn();
    const QString token = await(CloudAuth::idToken());
    QVERIFY(identity_->verifyIdToken(token));
    QCOMPARE(refreshes(), 1);
    const auto sent = requestsTo(*identity_, QStringLiteral("/v1/token"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().queryValue(QStringLiteral("key")), kApiKey);
    QVERIFY(sent.first()
                .header(QStringLiteral("content-type"))
                .startsWith("application/x-www-form-urlencoded"));
    // The refresh is a form-encoded body with grant_type refresh_token and a non-empty refresh
    // token.
    const QUrlQuery form(QString::fromUtf8(sent.first().body));
    QCOMPARE(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    QVERIFY(!form.queryItemValue(QStringLiteral("refresh_token")).isEmpty());
  }

  void concurrentCallersShareOneRefresh() {
    identity_->setIdTokenLifetime(240);
    signIn();
    // The refreshed token is fresh for long: a caller that comes late (a
    // loaded machine) finds it and asks for no second refresh.
    identity_->setIdTokenLifetime(3600);
    // The refresh takes long enough for every caller to ask while it runs.
    identity_->setDelay(QStringLiteral("token"), 300);
    std::vector<QCoro::Task<QString>> calls;
    // All five requests exist before the first is awaited, so with the 300 ms delay they overlap
    // the single refresh.
    for (int i = 0; i < 5; ++i) calls.push_back(CloudAuth::idToken());
    QStringList tokens;
    for (auto& call : calls) tokens << await(std::move(call));
    // One refresh for five callers, and every caller got the same token.
    QCOMPARE(refreshes(), 1);
    for (const QString& token : tokens) QCOMPARE(token, tokens.first());
  }

  void revokedRefreshTokenSignsOut() {
    identity_->setIdTokenLifetime(240);
    signIn();
    vexo::test::EventRecorder states(QStringLiteral("vexo/cloud_auth/auth_state"));
    QTRY_COMPARE(states.events().size(), 1);
    identity_->setPassword(kEmail, QStringLiteral("changed elsewhere"));  // revokes the session

    // The refresh is refused, so the call fails with user-token-expired, the user is signed out,
    // and a null state event follows.
    QCOMPARE(failureOf(CloudAuth::idToken()).code(), QStringLiteral("user-token-expired"));
    QVERIFY(!await(CloudAuth::currentUser()));
    QTRY_COMPARE(states.events().size(), 2);
    QVERIFY(states.events().last().isNull());
  }

  void refreshThatCannotReachTheServiceKeepsTheUser() {
    identity_->setIdTokenLifetime(240);
    signIn();
    // failNext affects only the next token request; the retry below reaches the normal server.
    vexo::test::ScriptedReply unavailable = IdentityStandIn::serviceError("UNAVAILABLE", 503);
    identity_->failNext(QStringLiteral("token"), unavailable);
    // Only a failure is required here, whatever its code.
    QVERIFY(!failureOf(CloudAuth::idToken()).code().isEmpty());
    QVERIFY(await(CloudAuth::currentUser()));
    // The user survived the failed refresh, and the next call refreshes successfully.
    QVERIFY(identity_->verifyIdToken(await(CloudAuth::idToken())));
  }

  void signOutClearsUser() {
    signIn();
    vexo::test::EventRecorder states(QStringLiteral("vexo/cloud_auth/auth_state"));
    QTRY_COMPARE(states.events().size(), 1);
    // A recorder attached while signed in first receives the current user as a map.
    QVERIFY(states.events().first().isMap());

    await(CloudAuth::signOut());
    QVERIFY(!await(CloudAuth::currentUser()));
    QTRY_COMPARE(states.events().size(), 2);
    QVERIFY(states.events().last().isNull());
    // Without a user, idToken fails with no-current-user rather than user-token-expired.
    QCOMPARE(failureOf(CloudAuth::idToken()).code(), QStringLiteral("no-current-user"));
    // A second sign-out changes nothing and reports nothing (an event would
    // have arrived before the answer).
    await(CloudAuth::signOut());
    QCOMPARE(states.events().size(), 2);
  }

  void passwordResetRequest() {
    await(CloudAuth::sendPasswordResetEmail(kEmail));
    const auto sent = requestsTo(*identity_, QStringLiteral("/v1/accounts:sendOobCode"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().queryValue(QStringLiteral("key")), kApiKey);
    const QJsonObject body = jsonBody(sent.first());
    QCOMPARE(body.value(QStringLiteral("requestType")).toString(),
             QStringLiteral("PASSWORD_RESET"));
    QCOMPARE(body.value(QStringLiteral("email")).toString(), kEmail);
    // The body holds exactly requestType and email, nothing else.
    QCOMPARE(body.size(), 2);

    const PlatformException unknown =
        failureOf(CloudAuth::sendPasswordResetEmail(QStringLiteral("nobody@example.com")));
    QCOMPARE(unknown.code(), QStringLiteral("user-not-found"));
    QCOMPARE(unknown.message(), QStringLiteral("EMAIL_NOT_FOUND"));
  }

  void logsHoldNoSecrets() {
    vexo::test::LogCapture appLog;
    // Both the app's own log and the plug-ins' Qt messages are collected, and both are checked
    // below.
    vexo::test::MessageCapture messages;
    identity_->setIdTokenLifetime(240);
    signIn();
    const QString idToken = await(CloudAuth::idToken());
    await(CloudAuth::sendPasswordResetEmail(kEmail));
    // The result is ignored; the failed sign-in exists only so a wrong password passes through the
    // logging paths.
    failureOf(CloudAuth::signInWithEmailAndPassword(kEmail, QStringLiteral("wrong secret 9")));
    const auto sent = requestsTo(*identity_, QStringLiteral("/v1/token"));
    QVERIFY(!sent.isEmpty());
    // The refresh token is read from the body of the refresh request the server recorded.
    const QString refreshToken = QUrlQuery(QString::fromUtf8(sent.first().body))
                                     .queryItemValue(QStringLiteral("refresh_token"));

    const QStringList lines = appLog.lines() + messages.lines();
    // Without captured request lines the leak check below would pass on nothing, so their presence
    // is required first.
    QVERIFY2(!lines.filter(QStringLiteral("/v1/accounts:signInWithPassword")).isEmpty(),
             "the plug-ins' request lines were not captured");
    for (const QString& secret :
         {kPassword, QStringLiteral("wrong secret 9"), kApiKey, idToken, refreshToken}) {
      // An empty secret would mean the value was never obtained, so the check would prove nothing.
      QVERIFY(!secret.isEmpty());
      for (const QString& line : lines)
        QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("leaked in: ") + line));
    }
  }
};

QTEST_MAIN(CloudAuthTest)
#include "test_cloud_auth.moc"
