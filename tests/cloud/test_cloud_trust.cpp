// The cloud plug-ins' HTTPS trusts the certificate list it is given and
// nothing else. A test CA made here signs the certificate of an HTTPS
// identity stand-in on loopback; the system's roots do not know it.
#include <curl/curl.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "cloud_common/cloud_app.h"
#include "cloud_common/http_client.h"
#include "cloud_fixture.h"
#include "services/platform/cloud_auth.h"
#include "standins/identity_standin.h"
#include "support/test_support.h"
#include "utils/platform_exception.h"

using vexo::CloudAuth;
using vexo::PlatformException;
using vexo::cloud::CloudApp;
using vexo::test::await;
using vexo::test::IdentityStandIn;

using vexo::test::openssl;

namespace {

const QString kApiKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnop");
const QString kEmail = QStringLiteral("doctor@example.com");
const QString kPassword = QStringLiteral("correct horse 1");
const QString kSystemList = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");

// A self-signed CA "<name>.pem" with its key "<name>.key".
bool makeCa(const QString& dir, const QString& name) {
  return openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                       "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

int collectInfo(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type == CURLINFO_TEXT) static_cast<QByteArray*>(user)->append(data, qsizetype(size));
  return 0;
}

}  // namespace

class CloudTrustTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  vexo::test::TlsFiles tls_;

  QString path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    vexo::test::isolateUserFiles();
    vexo::test::registerCloudPlugins();
    QVERIFY(dir_.isValid());
    QVERIFY(makeCa(dir_.path(), QStringLiteral("test-ca")));
    QVERIFY(makeCa(dir_.path(), QStringLiteral("other-ca")));
    QVERIFY(openssl(dir_.path(),
                    {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    QVERIFY(writeAll(path("server.ext"),
                     "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"));
    QVERIFY(openssl(dir_.path(), {"x509", "-req", "-in", "server.csr", "-CA", "test-ca.pem",
                                  "-CAkey", "test-ca.key", "-CAcreateserial", "-out", "server.pem",
                                  "-days", "2", "-extfile", "server.ext"}));
    tls_.certificate = path("server.pem");
    tls_.privateKey = path("server.key");
    // A realistic shipped list: the system's roots and the test CA.
    QVERIFY(writeAll(path("with-test-ca.pem"),
                     readAll(kSystemList) + "\n" + readAll(path("test-ca.pem"))));
  }

  void cleanupTestCase() { CloudApp::setCaFile(QString()); }

  // Sign-in over HTTPS succeeds only when the list holds the CA that signed
  // the service's certificate; refused, nothing reaches the service.
  void trustIsTheListAlone_data() {
    QTest::addColumn<QString>("list");  // a file in the test folder, or an absolute path
    QTest::addColumn<bool>("trusted");
    QTest::newRow("list with the test CA") << "with-test-ca.pem" << true;
    QTest::newRow("only the test CA") << "test-ca.pem" << true;
    QTest::newRow("the system's list") << kSystemList << false;
    QTest::newRow("another CA") << "other-ca.pem" << false;
    QTest::newRow("missing list") << "absent.pem" << false;
    // No engine runs here, so there is no shipped list either.
    QTest::newRow("no list") << "" << false;
  }
  void trustIsTheListAlone() {
    QFETCH(QString, list);
    QFETCH(bool, trusted);
    if (list == kSystemList && !QFile::exists(kSystemList)) QSKIP("no system certificate list");
    CloudApp::setCaFile(list.isEmpty() || list.startsWith('/') ? list : path(list));
    // A stand-in of its own for each case: no connection is reused across lists.
    IdentityStandIn identity(kApiKey, 0, QStringLiteral("vexo-local"), &tls_);
    QVERIFY(identity.isRunning());
    QVERIFY(identity.origin().startsWith(QLatin1String("https://")));
    identity.addAccount(kEmail, kPassword);
    vexo::test::CloudSettings settings;
    settings.apiKey = kApiKey;
    settings.identityOrigin = identity.origin();
    settings.storageOrigin = identity.origin();
    vexo::test::initializeCloudApp(settings);

    try {
      const auto user = await(CloudAuth::signInWithEmailAndPassword(kEmail, kPassword));
      QVERIFY2(trusted, "signed in over a connection that should have been refused");
      QCOMPARE(user.email, kEmail);
      await(CloudAuth::signOut());
    } catch (const PlatformException& e) {
      QVERIFY2(!trusted, qPrintable(e.code() + ": " + e.message()));
      QCOMPARE(e.code(), QStringLiteral("network-request-failed"));
      QCOMPARE(identity.http().requests().size(), 0);
      if (list.isEmpty())
        QVERIFY2(e.message().contains(QLatin1String("No trusted certificate list")),
                 qPrintable(e.message()));
    }
  }

  // The transport names the list as its only file of roots and no folder of
  // them: the system's certificate folder is not searched.
  void systemCertificateFolderIsNotSearched() {
    const QString list = path("test-ca.pem");
    IdentityStandIn identity(kApiKey, 0, QStringLiteral("vexo-local"), &tls_);
    QVERIFY(identity.isRunning());
    CURL* curl = curl_easy_init();
    QVERIFY(curl);
    const auto cleanup = qScopeGuard([curl] { curl_easy_cleanup(curl); });
    vexo::cloud::trustOnly(curl, list.toLocal8Bit());
    QByteArray info;
    const QByteArray url = (identity.origin() + QStringLiteral("/v1/none")).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &collectInfo);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &info);
    QCOMPARE(curl_easy_perform(curl), CURLE_OK);
    QVERIFY2(info.contains("CAfile: " + list.toLocal8Bit()), info.constData());
    QVERIFY2(info.contains("CApath: none"), info.constData());
  }
};

QTEST_MAIN(CloudTrustTest)
#include "test_cloud_trust.moc"
