// The one masking of secrets: every shape in which a key, a token or a
// password turns up in a line, and the AI service that echoes its key into
// an error body, which reaches neither the log nor the failure shown.
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "services/audio/audio_ai_service.h"
#include "standins/ai_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/secret_mask.h"

using namespace vexo;

namespace {

// What reaches the handler behind the app's own: each message's category
// and text, while armed. Installed first, so that the app's handler stands
// in front of it as it stands in front of Qt's own in the app.
struct Handed {
  QString category;
  QString text;
};
std::mutex g_handedMutex;
QList<Handed> g_handed;
bool g_armed = false;
QtMessageHandler g_behind = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    std::lock_guard lock(g_handedMutex);
    if (g_armed) g_handed.append({QString::fromLatin1(context.category), message});
  }
  g_behind(type, context, message);
}

Q_LOGGING_CATEGORY(lcPluginLike, "vexo.plugin.test", QtInfoMsg)

}  // namespace

class SecretMaskTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    g_behind = qInstallMessageHandler(collect);
    installLogHandler();
  }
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
    QTest::newRow("code after a reset segment")
        << "GET https://h.test/password/reset/SECRET1?lang=en and https://h.test/verify/SECRET2"
        << QStringList{"https://h.test/password/reset/***?lang=en", "https://h.test/verify/***"};
    QTest::newRow("JSON name holding an escaped NUL")
        << R"({"tok\u0000en":"SECRET1","pass\u0000word":"SECRET2","name":"Ann"})"
        << QStringList{R"("name":"Ann")"};
    QTest::newRow("form name holding an encoded NUL")
        << "tok%00en=SECRET1&page=2" << QStringList{"page=2", "tok%00en=***"};
    QTest::newRow("key refused as not valid")
        << "API key SECRET1xyz not valid. Please pass a valid API key."
        << QStringList{"API key *** not valid. Please pass a valid API key."};
    QTest::newRow("key refused as invalid, quoted")
        << R"(The API key "SECRET1" is invalid)" << QStringList{R"(The API key "***" is invalid)"};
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
    log(lcStorage(),
        QStringLiteral("uploading to /x/pl41n-v4lue+/x/a and ?t=pl41n-v4lue%2B%2Fx; abc"));
    QCOMPARE(capture.lines().size(), 1);
    QCOMPARE(capture.lines().first(), QStringLiteral("uploading to /x/***/a and ?t=***; abc"));
    QCOMPARE(describeFailure(Exception(QStringLiteral("refused pl41n-v4lue+/x"))),
             QStringLiteral("Exception: refused ***"));
    // A secret that is also a piece of a word masks the secret, not the word.
    secrets::remember(QStringLiteral("stored"));
    QCOMPARE(secrets::maskSecrets(QStringLiteral("session restored; id stored, \"stored\"")),
             QStringLiteral("session restored; id ***, \"***\""));
  }

  // A remembered key of 8 characters or more is masked whatever touches it;
  // a shorter one only where it stands as a word (an escape counts as a
  // separator), so that ordinary words keep their letters.
  void rememberedValuesAreMaskedWhateverTouchesThem_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    const QString key = QStringLiteral("Rk7v2Lq9ZpX4");
    QTest::newRow("after letters") << "token" + key << "token***";
    QTest::newRow("before digits") << key + "42 sent"
                                   << "***42 sent";
    QTest::newRow("after an encoded =") << "?q=%3D" + key + "&x=1"
                                        << "?q=%3D***&x=1";
    QTest::newRow("inside a word") << "ab" + key + "cd"
                                   << "ab***cd";
    QTest::newRow("short, after an encoded =") << "?q=%3Dab12cd&x=1"
                                               << "?q=%3D***&x=1";
    QTest::newRow("short, alone") << "code ab12cd sent"
                                  << "code *** sent";
    QTest::newRow("short, inside a word") << "xab12cdy"
                                          << "xab12cdy";
  }
  void rememberedValuesAreMaskedWhateverTouchesThem() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    secrets::remember(QStringLiteral("Rk7v2Lq9ZpX4"));
    secrets::remember(QStringLiteral("ab12cd"));
    QCOMPARE(secrets::maskSecrets(line), shown);
  }

  // Every line passes the one handler in front of Qt's: the app's areas,
  // a plug-in's and Qt's own warnings reach the handler behind it masked
  // and with their category; the test sink sees the lines of the app's and
  // the plug-ins' areas.
  void oneHandlerMasksEveryLineAndKeepsItsArea() {
    const QString key = QStringLiteral("live-key-93f1c2aa");
    secrets::remember(key);
    test::LogCapture capture;
    {
      std::lock_guard lock(g_handedMutex);
      g_handed.clear();
      g_armed = true;
    }
    log(lcSync(), QStringLiteral("sync with token") + key);
    qCInfo(lcPluginLike, "request with %s", qPrintable(key));
    qWarning("Qt warns about %s", qPrintable(key));
    QList<Handed> handed;
    {
      std::lock_guard lock(g_handedMutex);
      g_armed = false;
      handed = g_handed;
    }
    QCOMPARE(handed.size(), 3);
    QCOMPARE(handed.at(0).category, QStringLiteral("vexo.sync"));
    QCOMPARE(handed.at(0).text, QStringLiteral("sync with token***"));
    QCOMPARE(handed.at(1).category, QStringLiteral("vexo.plugin.test"));
    QCOMPARE(handed.at(1).text, QStringLiteral("request with ***"));
    QCOMPARE(handed.at(2).category, QStringLiteral("default"));
    QCOMPARE(handed.at(2).text, QStringLiteral("Qt warns about ***"));
    QCOMPARE(capture.lines(), (QStringList{QStringLiteral("sync with token***"),
                                           QStringLiteral("request with ***")}));
    // Formatted by the message pattern, a line shows its area.
    QMessageLogContext context(nullptr, 0, nullptr, "vexo.sync");
    QCOMPARE(qFormatLogMessage(QtInfoMsg, context, handed.at(0).text),
             QStringLiteral("vexo.sync: sync with token***"));
  }

  // Each area of the log is a category of its own: one area's detail can
  // be turned on, or its lines off, without touching the others.
  void eachAreaIsACategoryOfItsOwn_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("written");
    const QStringList ordinary{"app line",   "network line", "sync line",
                               "audio line", "storage line", "ui line"};
    QTest::newRow("as shipped") << QString() << ordinary;
    QTest::newRow("one area's detail on")
        << "vexo.sync.debug=true" << (QStringList(ordinary) << "sync detail");
    QTest::newRow("one area off") << "vexo.network.info=false"
                                  << QStringList{"app line", "sync line", "audio line",
                                                 "storage line", "ui line"};
    QTest::newRow("every detail on") << "vexo.*.debug=true"
                                     << (QStringList(ordinary) << "sync detail"
                                                               << "audio detail");
  }
  void eachAreaIsACategoryOfItsOwn() {
    QFETCH(QString, rules);
    QFETCH(QStringList, written);
    QLoggingCategory::setFilterRules(rules);
    test::LogCapture capture;
    log(lcApp(), QStringLiteral("app line"));
    log(lcNetwork(), QStringLiteral("network line"));
    log(lcSync(), QStringLiteral("sync line"));
    log(lcAudio(), QStringLiteral("audio line"));
    log(lcStorage(), QStringLiteral("storage line"));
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
      log(lcAudio(), QStringLiteral("Summary failed: ") + failure);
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
