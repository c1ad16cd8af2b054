// The identity REST client against the identity stand-in and a scripted server.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include "services/api/firebase_rest_auth.h"
#include "standins/http_standin.h"
#include "standins/identity_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"

using namespace vexo;

namespace {

const QString kKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnopq");

void useIdentity(const QString& origin, const QString& key) {
  qputenv("VEXO_IDENTITY_ORIGIN", origin.toUtf8());
  qputenv("VEXO_FIREBASE_API_KEY", key.toUtf8());
  AppSettings::instance().reload();
}

// The code of the identity failure the call ends with; "<other>" for a
// failure of another type, "<none>" for success.
QString failureCode(QCoro::Task<QString>&& call, QString* message = nullptr) {
  try {
    test::await(std::move(call));
    return QStringLiteral("<none>");
  } catch (const FirebaseRestAuthException& e) {
    if (message) *message = e.message();
    return e.code();
  } catch (const std::exception&) {
    return QStringLiteral("<other>");
  }
}

}  // namespace

class IdentityClientTest : public QObject {
  Q_OBJECT
  std::unique_ptr<test::HttpStandIn> scripted_;

 private slots:
  void init() { FirebaseRestAuth::timeoutMs() = 30000; }
  void cleanup() { FirebaseRestAuth::closeIdleConnections(); }
  void cleanupTestCase() { scripted_.reset(); }

  void signInAndSignUpAgainstTheService() {
    test::IdentityStandIn identity(kKey);
    useIdentity(identity.origin(), kKey);
    identity.addAccount("doctor@clinic.com", "Secret123");

    test::LogCapture log;
    const QString token = test::await(FirebaseRestAuth::signIn("doctor@clinic.com", "Secret123"));
    QCOMPARE(identity.verifyIdToken(token)->email, QStringLiteral("doctor@clinic.com"));

    const QString newToken =
        test::await(FirebaseRestAuth::signUp("new@clinic.com", " Pass word1 "));
    QVERIFY(identity.verifyIdToken(newToken).has_value());
    QVERIFY(identity.hasAccount("new@clinic.com"));

    QString message;
    QCOMPARE(failureCode(FirebaseRestAuth::signUp("doctor@clinic.com", "Other123"), &message),
             QStringLiteral("EMAIL_EXISTS"));
    QCOMPARE(message, QStringLiteral("EMAIL_EXISTS"));
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("nobody@clinic.com", "Secret123")),
             QStringLiteral("EMAIL_NOT_FOUND"));

    // What went out: path, key, content type and the body.
    const test::RecordedRequest first = identity.http().requests().first();
    QCOMPARE(first.method, QStringLiteral("POST"));
    QCOMPARE(first.path, QStringLiteral("/v1/accounts:signInWithPassword"));
    QCOMPARE(first.queryValue("key"), kKey);
    QCOMPARE(first.header("content-type"), QStringLiteral("application/json"));
    QCOMPARE(
        first.body,
        QByteArray(
            R"({"email":"doctor@clinic.com","password":"Secret123","returnSecureToken":true})"));
    const test::RecordedRequest second = identity.http().requests().at(1);
    QCOMPARE(second.path, QStringLiteral("/v1/accounts:signUp"));
    QCOMPARE(QJsonDocument::fromJson(second.body).object().value("password").toString(),
             QStringLiteral(" Pass word1 "));  // as typed

    // Nothing of the exchange reaches the log.
    for (const QString& line : log.lines()) {
      QVERIFY2(!line.contains(token) && !line.contains(newToken), qPrintable(line));
      QVERIFY2(!line.contains("Secret123") && !line.contains(kKey), qPrintable(line));
    }
  }

  void withoutAKeyNothingIsSent() {
    test::IdentityStandIn identity(kKey);
    useIdentity(identity.origin(), QString());
    QString message;
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("a@b.com", "Secret123"), &message),
             QStringLiteral("NO_API_KEY"));
    QCOMPARE(message, QStringLiteral("Firebase API key not configured for this platform."));
    QCOMPARE(identity.http().requests().size(), 0);
  }

  void repliesBecomeFailureCodes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("service message")
        << 400 << QByteArray(R"({"error":{"code":400,"message":"INVALID_LOGIN_CREDENTIALS"}})")
        << "INVALID_LOGIN_CREDENTIALS"
        << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("service message with detail")
        << 400
        << QByteArray(
               R"({"error":{"code":400,"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})")
        << "WEAK_PASSWORD"
        << "WEAK_PASSWORD : Password should be at least 6 characters";
    QTest::newRow("plain text 500") << 500 << QByteArray("Internal error") << "HTTP_500"
                                    << "Authentication failed (HTTP 500).";
    QTest::newRow("error not an object") << 400 << QByteArray(R"({"error":"x"})") << "HTTP_400"
                                         << "Authentication failed (HTTP 400).";
    QTest::newRow("error without message")
        << 403 << QByteArray(R"({"error":{"code":403}})") << "HTTP_403"
        << "Authentication failed (HTTP 403).";
    QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << "BAD_RESPONSE"
                               << "Unexpected response from the authentication service.";
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << "BAD_RESPONSE"
                                  << "Unexpected response from the authentication service.";
    QTest::newRow("200 without idToken") << 200 << QByteArray(R"({"email":"a@b.com"})") << "<other>"
                                         << "";
    QTest::newRow("200 idToken not text") << 200 << QByteArray(R"({"idToken":5})") << "<other>"
                                          << "";
  }
  void repliesBecomeFailureCodes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // One server for every row: a stand-in takes a while to stop.
    if (!scripted_) scripted_ = std::make_unique<test::HttpStandIn>();
    test::HttpStandIn& server = *scripted_;
    server.script("POST", "/v1/accounts:signInWithPassword",
                  test::ScriptedReply::json(body, status));
    useIdentity(server.origin(), kKey);
    QString actualMessage;
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("a@b.com", "Secret123"), &actualMessage), code);
    if (!message.isEmpty()) QCOMPARE(actualMessage, message);
  }

  void noReplyInTimeOrNoServerIsANetworkError() {
    const QString expected =
        QStringLiteral("Could not reach the authentication service. Check your connection.");
    {
      // Headers come, the body never ends: the limit is on the whole exchange.
      test::HttpStandIn server;
      test::ScriptedReply slow = test::ScriptedReply::json(R"({"idToken":"t"})");
      slow.chunkIntervalMs = 400;
      slow.body = QByteArray(4000, ' ') + slow.body;
      server.script("POST", "/v1/accounts:signInWithPassword", slow);
      test::ScriptedReply stall;
      stall.stall = true;
      server.script("POST", "/v1/accounts:signUp", stall);
      useIdentity(server.origin(), kKey);
      FirebaseRestAuth::timeoutMs() = 500;
      QElapsedTimer clock;
      clock.start();
      QString message;
      QCOMPARE(failureCode(FirebaseRestAuth::signUp("a@b.com", "Secret123"), &message),
               QStringLiteral("NETWORK_ERROR"));
      QCOMPARE(message, expected);
      QVERIFY(clock.elapsed() < 5000);
      QCOMPARE(failureCode(FirebaseRestAuth::signIn("a@b.com", "Secret123")),
               QStringLiteral("NETWORK_ERROR"));
    }
    // A port nobody listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    useIdentity(QStringLiteral("http://127.0.0.1:%1").arg(port), kKey);
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("a@b.com", "Secret123")),
             QStringLiteral("NETWORK_ERROR"));
  }

  // The setting may end in a path prefix (a gateway, a local emulator); it is
  // read trimmed and without trailing "/", and the paths are joined under it.
  void prefixedOrigin() {
    test::IdentityStandIn identity(kKey);
    identity.setPrefixes(QStringLiteral("/identitytoolkit.googleapis.com"),
                         QStringLiteral("/securetoken.googleapis.com"));
    identity.addAccount("doctor@clinic.com", "Secret123");
    useIdentity(QStringLiteral(" %1/ ").arg(identity.identityOrigin()), kKey);
    const QString token = test::await(FirebaseRestAuth::signIn("doctor@clinic.com", "Secret123"));
    QVERIFY(identity.verifyIdToken(token));
    const QString newToken = test::await(FirebaseRestAuth::signUp("new@clinic.com", "Secret456"));
    QVERIFY(identity.verifyIdToken(newToken));
    QCOMPARE(identity.http().requests().size(), 2);
    QCOMPARE(identity.http().requests().at(1).path,
             QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp"));
  }

  // Plain http goes to this machine only. 0.0.0.0 reaches the loopback
  // stand-in on this system, yet it is not a loopback address: the client
  // must refuse it before anything is sent.
  void plainHttpOnlyToThisMachine() {
    test::IdentityStandIn identity(kKey);
    identity.addAccount("doctor@clinic.com", "Secret123");
    useIdentity(QStringLiteral("http://0.0.0.0:%1").arg(identity.port()), kKey);
    QString message;
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("doctor@clinic.com", "Secret123"), &message),
             QStringLiteral("INSECURE_ORIGIN"));
    QVERIFY2(message.contains(QLatin1String("https")), qPrintable(message));
    QVERIFY2(!message.contains(kKey), qPrintable(message));
    QCOMPARE(identity.http().requests().size(), 0);

    useIdentity(QStringLiteral("http://localhost:%1").arg(identity.port()), kKey);
    QVERIFY(identity.verifyIdToken(
        test::await(FirebaseRestAuth::signIn("doctor@clinic.com", "Secret123"))));
  }

  // A redirect to another origin is an answer, not followed: the second
  // server (which would sign the doctor in) receives nothing.
  void redirectToAnotherOriginIsNotFollowed_data() {
    QTest::addColumn<int>("status");
    for (int status : {301, 302, 303, 307, 308}) QTest::addRow("%d", status) << status;
  }
  void redirectToAnotherOriginIsNotFollowed() {
    QFETCH(int, status);
    test::IdentityStandIn elsewhere(kKey);
    elsewhere.addAccount("doctor@clinic.com", "Secret123");
    test::HttpStandIn gateway;
    test::ScriptedReply moved = test::ScriptedReply::json("{}", status);
    moved.headers.insert(
        QStringLiteral("Location"),
        elsewhere.origin() + QStringLiteral("/v1/accounts:signInWithPassword?key=") + kKey);
    gateway.script("POST", "/v1/accounts:signInWithPassword", moved);
    useIdentity(gateway.origin(), kKey);
    QCOMPARE(failureCode(FirebaseRestAuth::signIn("doctor@clinic.com", "Secret123")),
             QStringLiteral("HTTP_%1").arg(status));
    QCOMPARE(gateway.requests().size(), 1);
    QCOMPARE(elsewhere.http().requests().size(), 0);
  }

  void failureText() {
    const FirebaseRestAuthException e(QStringLiteral("USER_DISABLED"),
                                      QStringLiteral("USER_DISABLED"));
    QCOMPARE(e.toString(),
             QStringLiteral("FirebaseRestAuthException(USER_DISABLED): USER_DISABLED"));
  }
};

QTEST_MAIN(IdentityClientTest)
#include "test_identity_client.moc"
