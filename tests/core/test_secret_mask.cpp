// The one masking of secrets: every shape in which a key, a token or a
// password turns up in a line, and the AI service that echoes its key into
// an error body, which reaches neither the log nor the failure shown.
#include <QTemporaryDir>
#include <QTest>

#include "services/audio/audio_ai_service.h"
#include "standins/ai_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/secret_mask.h"

using namespace vexo;

class SecretMaskTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { secrets::forgetAllForTest(); }

  // Each line: no "SECRET" survives; what is not secret stays as it was.
  void masksEveryShape_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("array item of a form")
        << "a=1&pass[]=SECRET1&pass[]=SECRET2&b=2" << QStringList{"a=1", "b=2", "pass[]=***"};
    QTest::newRow("nested form name") << "user[name]=ann&user[password]=SECRET1"
                                      << QStringList{"user[name]=ann", "user[password]=***"};
    QTest::newRow("signature and web token in a query")
        << "GET https://h.test/file?sig=SECRET1&jwt=SECRET2&w=300"
        << QStringList{"https://h.test/file?sig=***&jwt=***&w=300"};
    QTest::newRow("secret in a URL path")
        << "--> GET https://h.test/v1/token/SECRET1/refresh and https://h.test/keys/SECRET2"
        << QStringList{"https://h.test/v1/token/***/refresh", "https://h.test/keys/***"};
    QTest::newRow("user info of a URL")
        << "see https://doc:SECRET1@h.test/p.png" << QStringList{"see https://h.test/p.png"};
    QTest::newRow("bearer inside a JSON message")
        << R"({"error":{"message":"header was Bearer SECRET1.SECRET2-x, refused"}})"
        << QStringList{"header was Bearer ***, refused"};
    QTest::newRow("AI service's key echo")
        << R"({"error":{"message":"Incorrect API key provided: sk-SECRET1abc. You can find your API key at https://platform.test/keys.","type":"invalid_request_error"}})"
        << QStringList{"Incorrect API key provided: ***", R"("type":"invalid_request_error")"};
    QTest::newRow("OpenAI shaped key alone")
        << "key sk-proj-SECRET123456 used" << QStringList{"key sk-*** used"};
    QTest::newRow("temporary proof in JSON")
        << R"({"temporaryProof":"SECRET1","phoneNumber":"+10000"})"
        << QStringList{R"("temporaryProof":"***")", R"("phoneNumber":"+10000")"};
    QTest::newRow("app check header")
        << "headers={X-Firebase-AppCheck: SECRET1, X-Client-Version: 9}"
        << QStringList{"X-Firebase-AppCheck: ***", "X-Client-Version: 9"};
    QTest::newRow("authorization header")
        << "Authorization: Basic U0VDUkVUMTpwdw==" << QStringList{"Authorization: ***"};
    QTest::newRow("basic credentials") << "sent Basic U0VDUkVUMTpwdw== then basic information"
                                       << QStringList{"sent Basic ***", "basic information"};
    QTest::newRow("web token anywhere")
        << "token was eyJhbGciOiJSUzI1NiJ9.eyJTRUNSRVQxIjoxfQ.SECRETsig and more"
        << QStringList{"and more"};
    QTest::newRow("one-time codes") << "oobCode=SECRET1&code=SECRET2&page=3"
                                    << QStringList{"page=3", "oobCode=***", "code=***"};
    QTest::newRow("plain text stays")
        << "Desktop Firebase session restore failed: Exception: offline; code 7"
        << QStringList{"Desktop Firebase session restore failed: Exception: offline; code 7"};
  }
  void masksEveryShape() {
    QFETCH(QString, line);
    QFETCH(QStringList, kept);
    const QString shown = secrets::maskSecrets(line);
    QVERIFY2(!shown.contains(QStringLiteral("SECRET")), qPrintable(shown));
    for (const QString& text : kept) QVERIFY2(shown.contains(text), qPrintable(shown));
  }

  // A remembered secret is masked wherever it stands, as it is or
  // percent-encoded, in the log and in the text of a failure.
  void rememberedValuesAreMaskedEverywhere() {
    secrets::remember(QStringLiteral("pl41n-v4lue+/x"));
    secrets::remember(QStringLiteral("abc"));  // too short to hide: stays
    test::LogCapture capture;
    log(QStringLiteral("uploading to /x/pl41n-v4lue+/x/a and ?t=pl41n-v4lue%2B%2Fx; abc"));
    QCOMPARE(capture.lines().size(), 1);
    QCOMPARE(capture.lines().first(), QStringLiteral("uploading to /x/***/a and ?t=***; abc"));
    QCOMPARE(describeFailure(Exception(QStringLiteral("refused pl41n-v4lue+/x"))),
             QStringLiteral("Exception: refused ***"));
    // A secret that is also a piece of a word masks the secret, not the word.
    secrets::remember(QStringLiteral("stored"));
    QCOMPARE(secrets::maskSecrets(QStringLiteral("session restored; id stored, \"stored\"")),
             QStringLiteral("session restored; id ***, \"***\""));
  }

  // Each area of the log is a category of its own: one area's detail can
  // be turned on, or its lines off, without touching the others.
  void eachAreaIsACategoryOfItsOwn_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("written");
    const QStringList ordinary{"app line",     "network line", "sync line", "audio line",
                               "storage line", "pdf line",     "ui line"};
    QTest::newRow("as shipped") << QString() << ordinary;
    QTest::newRow("one area's detail on")
        << "vexo.sync.debug=true" << (QStringList(ordinary) << "sync detail");
    QTest::newRow("one area off") << "vexo.network.info=false"
                                  << QStringList{"app line",     "sync line", "audio line",
                                                 "storage line", "pdf line",  "ui line"};
    QTest::newRow("every detail on") << "vexo.*.debug=true"
                                     << (QStringList(ordinary) << "sync detail"
                                                               << "audio detail");
  }
  void eachAreaIsACategoryOfItsOwn() {
    QFETCH(QString, rules);
    QFETCH(QStringList, written);
    QLoggingCategory::setFilterRules(rules);
    test::LogCapture capture;
    log(QStringLiteral("app line"));
    log(lcNetwork(), QStringLiteral("network line"));
    log(lcSync(), QStringLiteral("sync line"));
    log(lcAudio(), QStringLiteral("audio line"));
    log(lcStorage(), QStringLiteral("storage line"));
    log(lcPdf(), QStringLiteral("pdf line"));
    log(lcUi(), QStringLiteral("ui line"));
    logDebug(lcSync(), QStringLiteral("sync detail"));
    logDebug(lcAudio(), QStringLiteral("audio detail"));
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(capture.lines(), written);
  }

  // An AI service that answers its refusal with the key it was sent: the
  // key is in neither the failure the doctor sees nor any log line.
  void aiServiceThatEchoesTheKey() {
    const QByteArray key = "live-ai-key-4242-abcdef";
    test::AiStandIn::Options options;
    options.apiKey = QString::fromLatin1(key);
    test::AiStandIn ai(options);
    QVERIFY(ai.isRunning());
    qputenv("VEXO_AI_ORIGIN", ai.origin().toUtf8());
    qputenv("VEXO_AI_API_KEY", key);
    AppSettings::instance().reload();
    ai.setSummaryReply(test::AiStandIn::Reply::json(
        R"({"error":{"message":"Incorrect API key provided: )" + key +
            R"(. Sent header: Authorization: Bearer )" + key + R"("}})",
        401));
    test::LogCapture capture;
    AudioAIService service;
    QString failure;
    try {
      test::await(service.summarizeTranscript(QStringLiteral("Patient well.")));
    } catch (const std::exception& e) {
      failure = describeFailure(e);
      log(QStringLiteral("Summary failed: ") + failure);
    }
    QVERIFY(!failure.isEmpty());
    QVERIFY2(!failure.contains(QString::fromLatin1(key)), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("Incorrect API key provided: ***")),
             qPrintable(failure));
    QVERIFY(!capture.lines().isEmpty());
    for (const QString& line : capture.lines())
      QVERIFY2(!line.contains(QString::fromLatin1(key)), qPrintable(line));
    qunsetenv("VEXO_AI_ORIGIN");
    qunsetenv("VEXO_AI_API_KEY");
    AppSettings::instance().reload();
  }
};

QTEST_GUILESS_MAIN(SecretMaskTest)
#include "test_secret_mask.moc"
