// The trusted certificate list: installed, it is the only trust of the backend
// client and of any other HTTP client the app makes. A test CA made here signs
// the certificate of an HTTPS stand-in on loopback.
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "main/startup.h"
#include "model/patient_records.h"
#include "services/api/auth_endpoints.h"
#include "services/api/http_request.h"
#include "services/api/network_client.h"
#include "services/auth/token_store.h"
#include "standins/http_standin.h"
#include "support/test_support.h"
#include "utils/trusted_network.h"

using namespace vexo;
using test::HttpStandIn;
using test::ScriptedReply;

using vexo::test::openssl;

namespace {

const QString kSystemBundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

QNetworkReply::NetworkError plainGet(const QString& url) {
  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const QNetworkReply::NetworkError error = reply->error();
  delete reply;
  return error;
}

}  // namespace

class ApiTlsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  test::TlsFiles tls_;
  test::FakeSecretStore secrets_;

  QString path(const QString& name) const { return dir_.filePath(name); }

  // An HTTPS stand-in of its own for each case: no connection is reused
  // across trust settings.
  std::unique_ptr<HttpStandIn> httpsServer() {
    auto server = std::make_unique<HttpStandIn>(&tls_);
    server->setFallback([](const auto&) {
      return ScriptedReply::json(R"({"meta":{"code":200,"success":true},"data":[]})");
    });
    return server;
  }

  Result<HttpResponse> backendCall(const HttpStandIn& server) {
    NetworkClient client(server.origin() + QLatin1Char('/'));
    AuthEndpoint endpoint = AuthEndpoints::listPatients();
    endpoint.body = RequestBody::of("ListPatientsRequest", ListPatientsRequest{7});
    return test::await(client.call(std::move(endpoint)));
  }

 private slots:
  void initTestCase() {
    test::isolateUserFiles();
    TokenStore::instance().resetForTest();
    QVERIFY(dir_.isValid());
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    QVERIFY(openssl(
        dir_.path(),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "ca.key", "-out",
         "ca.pem", "-days", "2", "-subj", "/CN=Vexo Test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}));
    QVERIFY(openssl(dir_.path(), {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                                  "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    QFile ext(path("server.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write(
        "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    QVERIFY(openssl(dir_.path(), {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                                  "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2",
                                  "-extfile", "server.ext"}));
    tls_.certificate = path("server.pem");
    tls_.privateKey = path("server.key");
  }

  // A list that yields no certificate is a failure, and says so.
  void listWithoutCertificatesIsSkipped_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::newRow("no certificate")
        << QByteArray("-----BEGIN NOTHING-----\nabc\n-----END NOTHING-----\n");
    QTest::newRow("key only") << QByteArray("KEY");
    QTest::newRow("missing file") << QByteArray();
  }
  void listWithoutCertificatesIsSkipped() {
    QFETCH(QByteArray, content);
    QString file = path("absent.pem");
    if (!content.isEmpty()) {
      file = path("bad.pem");
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      if (content == "KEY") {
        QFile key(path("server.key"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        out.write(key.readAll());
      } else {
        out.write(content);
      }
    }
    // A list that held the server's CA was in force before: after the
    // failed install no root is trusted, neither that one nor the system's.
    QVERIFY(startup::installCaBundle(path("ca.pem")));
    test::LogCapture capture;
    QVERIFY(!startup::installCaBundle(file));
    QVERIFY(capture.contains(QStringLiteral("CA bundle install skipped: ")));
    const auto server = httpsServer();
    const Result<HttpResponse> result = backendCall(*server);
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::badCertificate);
    QVERIFY(server->requests().isEmpty());
  }

  // Start-up only names the list: it is read when the first encrypted
  // request goes out, whichever manager sends it, and is in force for that
  // very request. A clear-text request reads nothing; a list that cannot be
  // read is said then, not at start-up.
  void listNamedAtStartIsInForceForTheFirstRequest_data() {
    QTest::addColumn<QString>("list");     // "ca", "system" or "missing"
    QTest::addColumn<bool>("appManager");  // else a plain manager of the caller's
    QTest::addColumn<bool>("trusted");
    QTest::newRow("the CA, app manager") << "ca" << true << true;
    QTest::newRow("the CA, plain manager") << "ca" << false << true;
    QTest::newRow("without the CA, app manager") << "system" << true << false;
    QTest::newRow("without the CA, plain manager") << "system" << false << false;
    QTest::newRow("missing list") << "missing" << true << false;
  }
  void listNamedAtStartIsInForceForTheFirstRequest() {
    QFETCH(QString, list);
    QFETCH(bool, appManager);
    QFETCH(bool, trusted);
    const QString file = list == "ca"       ? path("ca.pem")
                         : list == "system" ? kSystemBundle
                                            : path("absent.pem");
    if (list == "system" && !QFile::exists(kSystemBundle)) QSKIP("no system certificate list");
    // The last list in force trusted the server: the named one must replace
    // it before the first request.
    QVERIFY(startup::installCaBundle(list == "ca" ? kSystemBundle : path("ca.pem")));
    test::LogCapture capture;
    const QString skipped = QStringLiteral("CA bundle install skipped: ");
    tls::useCaBundle(file);

    HttpStandIn clear;
    clear.setFallback([](const auto&) { return ScriptedReply::json("{}"); });
    HttpRequest first;
    first.url = QUrl(clear.origin() + "/clear");
    QCOMPARE(test::await(http::send(std::move(first))).status, 200);
    QVERIFY(!capture.contains(skipped));

    const auto server = httpsServer();
    QNetworkAccessManager plain;
    HttpRequest request;
    request.url = QUrl(server->origin() + "/first");
    if (!appManager) request.manager = QPointer<QNetworkAccessManager>(&plain);
    std::optional<HttpFailure::Kind> failure;
    try {
      QCOMPARE(test::await(http::send(std::move(request))).status, 200);
    } catch (const HttpFailure& e) {
      failure = e.kind();
    }
    QCOMPARE(!failure, trusted);
    if (!trusted) {
      QCOMPARE(*failure, HttpFailure::Kind::badCertificate);
      QVERIFY(server->requests().isEmpty());
    }
    QCOMPARE(capture.contains(skipped), list == "missing");
  }

  void bundleWithTheCaIsTrustedByEveryClient() {
    QVERIFY(startup::installCaBundle(path("ca.pem")));
    const auto server = httpsServer();
    QVERIFY(server->isRunning());
    const Result<HttpResponse> result = backendCall(*server);
    QVERIFY2(result.isSuccess(),
             result.isSuccess() ? "" : qPrintable(result.error().failure().message()));
    QCOMPARE(plainGet(server->origin() + QStringLiteral("/plain")), QNetworkReply::NoError);
  }

  // A redirect from https down to clear text is never followed, even to
  // this machine: the redirect itself is the answer and the token stays on
  // the encrypted connection.
  void redirectToClearTextIsNotFollowed() {
    QVERIFY(startup::installCaBundle(path("ca.pem")));
    HttpStandIn plain;
    plain.setFallback([](const auto&) { return ScriptedReply::json(R"({"stolen":true})"); });
    HttpStandIn secure(&tls_);
    ScriptedReply down = ScriptedReply::json("{}", 302);
    down.headers.insert("Location", plain.origin() + "/target");
    secure.setFallback([down](const auto&) { return down; });
    HttpRequest request;
    request.url = QUrl(secure.origin() + "/moved");
    request.addHeader("Authorization", "Bearer SECRET");
    request.followRedirects = true;
    const HttpReply reply = test::await(http::send(std::move(request)));
    QCOMPARE(reply.status, 302);
    QCOMPARE(secure.requests().size(), 1);
    QCOMPARE(plain.requests().size(), 0);
  }

  // A list without that CA fails every client, although the certificate is
  // otherwise sound.
  void bundleWithoutTheCaFailsEveryClient() {
    if (!QFile::exists(kSystemBundle)) QSKIP("no system certificate list");
    QVERIFY(startup::installCaBundle(kSystemBundle));
    const auto server = httpsServer();
    const Result<HttpResponse> result = backendCall(*server);
    QVERIFY(!result.isSuccess());
    QCOMPARE(result.error().failure().kind(), HttpFailure::Kind::badCertificate);
    QVERIFY(!result.error().failure().hasResponse());
    QCOMPARE(plainGet(server->origin() + QStringLiteral("/plain")),
             QNetworkReply::SslHandshakeFailedError);
    QVERIFY(server->requests().isEmpty());
  }
};

QTEST_GUILESS_MAIN(ApiTlsTest)
#include "test_api_tls.moc"
