// The AI service client against the AI stand-in: the requests byte for byte,
// the statuses and texts of its answers, and the calls that must never go out.
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "services/api/body_excerpt.h"
#include "services/audio/audio_ai_service.h"
#include "standins/ai_standin.h"
#include "support/test_support.h"
#include "utils/app_settings.h"
#include "utils/exception.h"

using namespace vexo;
using test::AiStandIn;

namespace {

// The result, or the text of the failure prefixed by "!".
QString outcome(QCoro::Task<QString>&& task) {
  // Success and failure both come back as one string, so each data row can compare a single
  // expected value. A failure gets a leading "!" so it can never match a transcript that happens
  // to read the same. Any std::exception is caught, so every derived type is reported through
  // describeFailure.
  try {
    return test::await(std::move(task));
  } catch (const std::exception& e) {
    return QStringLiteral("!") + describeFailure(e);
  }
}

// A null QByteArray removes the variable, while a non-null value sets it. This is how init clears
// the upload and timeout limits, and how the "unset" key row works, by passing QByteArray().
void setSetting(const char* env, const QByteArray& value) {
  if (value.isNull())
    qunsetenv(env);
  else
    qputenv(env, value);
  // The settings are reloaded after every change. The cases therefore construct AudioAIService
  // only after their own setSetting calls.
  AppSettings::instance().reload();
}

}  // namespace

class AudioAIServiceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AiStandIn> ai;
  // One temporary folder serves every case of the object. Later cases overwrite names such as
  // "a.m4a" instead of starting empty.
  QTemporaryDir dir;

  void useStandIn(const QString& prefix = QString()) {
    AiStandIn::Options options;
    options.prefix = prefix;
    ai = std::make_unique<AiStandIn>(options);
    QVERIFY(ai->isRunning());
    setSetting("VEXO_AI_ORIGIN", ai->origin().toUtf8());
  }

  // The parent folders are made first, so nested relative names such as "visits/2024/..." can be
  // written.
  QString writeFile(const QString& relative, const QByteArray& bytes) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }

 private slots:
  // VEXO_AI_MAX_UPLOAD_BYTES and VEXO_AI_IDLE_TIMEOUT_MS are unset so the service's own defaults
  // apply unless a case sets them.
  void init() {
    setSetting("VEXO_AI_API_KEY", "test-ai-key");
    setSetting("VEXO_AI_MAX_UPLOAD_BYTES", QByteArray());
    setSetting("VEXO_AI_IDLE_TIMEOUT_MS", QByteArray());
    useStandIn();
  }
  void cleanup() { ai.reset(); }

  // The form goes out in its order with the recording's bytes unchanged,
  // below the origin's path when it has one.
  void transcriptionRequest_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("language");
    QTest::newRow("plain origin") << QString() << QString();
    QTest::newRow("origin with a path, language")
        << QStringLiteral("/openai/") << QStringLiteral("de");
  }
  void transcriptionRequest() {
    QFETCH(QString, prefix);
    QFETCH(QString, language);
    useStandIn(prefix);
    // Bytes that look like the form's own framing must pass unchanged.
    QByteArray bytes("\0\x01\r\n--boundary\r\n\xff\xfe", 16);
    // Since 7 is odd, i*7 taken as a byte runs through all 256 values in each 256 steps. For
    // example, i = 37 gives 259, which becomes byte 3.
    for (int i = 0; i < 5000; ++i) bytes.append(char(i * 7));
    const QString path =
        writeFile(QStringLiteral("visits/2024/voice_note_1700000000000.m4a"), bytes);
    AudioAIService service;
    QCOMPARE(outcome(service.transcribeAudio(path, language)), ai->demoTranscript());

    const auto requests = ai->transcriptions();
    QCOMPARE(requests.size(), 1);
    const AiStandIn::Request& r = requests.first();
    // With the "/openai/" prefix, the expected path is "/openai/v1/audio/transcriptions", with the
    // trailing slash not doubled. With no prefix, the path starts at "/v1".
    QCOMPARE(r.path, (prefix.isEmpty() ? QString() : QStringLiteral("/openai")) +
                         QStringLiteral("/v1/audio/transcriptions"));
    QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer test-ai-key"));
    // The boundary value varies, so only the header's fixed start is compared.
    QVERIFY(r.header("Content-Type").startsWith(QStringLiteral("multipart/form-data; boundary=")));
    QStringList names;
    for (const auto& part : r.parts) names << QString::fromUtf8(part.name);
    // The order is fixed: "language" appears only for a non-empty language, between
    // "response_format" and "file". The file is always last, which parts.last() relies on.
    QStringList expected{"model", "response_format"};
    if (!language.isEmpty()) expected << "language";
    expected << "file";
    QCOMPARE(names, expected);
    QCOMPARE(r.parts[0].content, QByteArray("gpt-4o-mini-transcribe"));
    QCOMPARE(r.parts[1].content, QByteArray("text"));
    if (!language.isEmpty()) QCOMPARE(r.parts[2].content, language.toUtf8());
    const AiStandIn::Part& file = r.parts.last();
    // Only the last component of the nested path is sent as the part's file name.
    QCOMPARE(file.fileName, QByteArray("voice_note_1700000000000.m4a"));
    QCOMPARE(file.contentType, QByteArray("application/octet-stream"));
    // Size is checked besides content, so a part cut at a framing-like byte run shows as a size
    // mismatch.
    QCOMPARE(file.size, qint64(bytes.size()));
    QCOMPARE(file.content, bytes);
  }

  // 200-299 succeed (trimmed); other statuses fail with the status and the
  // untrimmed body; a blank success is an empty transcript.
  void transcriptionAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("200") << 200 << QByteArray("  Patient stable.\n") << "Patient stable.";
    QTest::newRow("299") << 299 << QByteArray("ok") << "ok";
    // A 1xx answer carries no body.
    QTest::newRow("199") << 199 << QByteArray() << "!Transcription failed (199): ";
    // The spaces survive in the expected text, so failure bodies are passed on untrimmed, unlike
    // the trimmed success at 200.
    QTest::newRow("300") << 300 << QByteArray(" moved ") << "!Transcription failed (300):  moved ";
    QTest::newRow("401") << 401 << QByteArray("{\"error\":\"bad key\"}\n")
                         << "!Transcription failed (401): {\"error\":\"bad key\"}\n";
    QTest::newRow("500") << 500 << QByteArray() << "!Transcription failed (500): ";
    // A whitespace-only success trims to nothing and becomes a failure, not an empty result.
    QTest::newRow("blank") << 200 << QByteArray(" \n\t\r\n ")
                           << "!Transcription returned empty text.";
  }
  void transcriptionAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    ai->setTranscriptionReply(AiStandIn::Reply::text(body, status));
    AudioAIService service;
    // The language argument is left to its default here.
    QCOMPARE(outcome(service.transcribeAudio(writeFile("a.m4a", "abc"))), expected);
  }

  void summaryRequestAndAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Trimming removes the outer spaces and newline but keeps the inner newline.
    QTest::newRow("output_text") << 200 << QByteArray(R"({"output_text":"  ## Overview\nok \n"})")
                                 << "## Overview\nok";
    QTest::newRow("299 output list") << 299 << AiStandIn::responseWithText(" S ") << "S";
    QTest::newRow("300") << 300 << QByteArray(" busy ") << "!Summarization failed (300):  busy ";
    // An "output" that is an object instead of a list yields no text and so hits the same failure
    // as a blank text.
    QTest::newRow("output not a list")
        << 200 << QByteArray(R"({"output":{"text":"x"}})") << "!Summarization returned empty text.";
    QTest::newRow("blank text") << 200 << QByteArray(R"({"output_text":" \n "})")
                                << "!Summarization returned empty text.";
    QTest::newRow("not an object")
        << 200 << QByteArray("[1]") << "!Exception: The summary reply is not a JSON object";
    // "illegal value" is the parse error text from QJsonDocument for input starting with '<'.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>")
                              << "!Exception: The summary reply is not JSON: illegal value";
  }
  void summaryRequestAndAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    ai->setSummaryReply(AiStandIn::Reply::json(body, status));
    AudioAIService service;
    // The quote, backslash, newline and tab must appear escaped in the request body below, as \",
    // \\, \n and \t. The non-ASCII characters must stay as raw UTF-8.
    const QString transcript = QStringLiteral("Dr. said: \"take 2\" \\ twice\nÄrztin — ok\t✓");
    QCOMPARE(outcome(service.summarizeTranscript(transcript)), expected);
    const auto requests = ai->summaries();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, QStringLiteral("/v1/responses"));
    QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer test-ai-key"));
    QCOMPARE(requests[0].header("Content-Type"), QStringLiteral("application/json"));
    QCOMPARE(
        requests[0].body,
        QByteArray("{\"model\":\"gpt-4.1-mini\",\"input\":\"Summarize the following recording "
                   "transcript for a doctor. Return a concise clinical-style summary with "
                   "sections: Overview, Key Points, Action Items.\\n\\nTranscript:\\nDr. said: "
                   "\\\"take 2\\\" \\\\ twice\\nÄrztin — ok\\t✓\"}"));
  }

  // An error reply of any size reaches the message, and with it the log,
  // as its first 4 KiB (a character cut in half left out) and its size.
  void longErrorBodiesAreCut_data() {
    QTest::addColumn<bool>("summary");
    QTest::newRow("transcription") << false;
    QTest::newRow("summary") << true;
  }
  void longErrorBodiesAreCut() {
    QFETCH(bool, summary);
    QByteArray body;
    while (body.size() < 1024 * 1024) body += "\xE2\x82\xAC";  // three bytes each
    AudioAIService service;
    QString failure;
    if (summary) {
      // The two branches use different statuses, 502 and 500, so each message is shown to carry
      // the reply's own status.
      ai->setSummaryReply(AiStandIn::Reply::json(body, 502));
      failure = outcome(service.summarizeTranscript(QStringLiteral("t")));
    } else {
      ai->setTranscriptionReply(AiStandIn::Reply::text(body, 500));
      failure = outcome(service.transcribeAudio(writeFile("a.m4a", "abc")));
    }
    const QString start = summary ? QStringLiteral("!Summarization failed (502): \u20AC\u20AC")
                                  : QStringLiteral("!Transcription failed (500): \u20AC\u20AC");
    // Only the first 80 characters are printed on failure, instead of the whole message.
    QVERIFY2(failure.startsWith(start), qPrintable(failure.left(80)));
    // If the excerpt is 4096 bytes, 1365 whole characters fill 4095 bytes and the 1366th is split.
    // It must be dropped, and the total byte count, 1048578, is appended.
    QVERIFY2(failure.endsWith(QStringLiteral(" \u2026 (%1 bytes in all)").arg(body.size())),
             qPrintable(failure.right(80)));
    // The bound shows that the megabyte body was not copied into the message.
    QVERIFY(failure.size() < 2 * kBodyExcerptBytes);
    // A split character must be left out, not decoded as U+FFFD.
    QVERIFY(!failure.contains(QChar::ReplacementCharacter));
  }

  // The transcript is trimmed on its bytes as its decoded text would be:
  // white space of every kind at either end goes, nothing else, and bytes
  // that are not UTF-8 become U+FFFD.
  void transcriptTrimmedLikeItsText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ASCII white space") << QByteArray(" \t\r\n note \v\f ");
    QTest::newRow("no-break and ideographic spaces")
        << QByteArray("\xC2\xA0\xE3\x80\x80note\xE2\x80\xA8\xC2\x85");
    QTest::newRow("a four-byte character at each end")
        << QByteArray("\xF0\x9F\x98\x80 x \xF0\x9F\x98\x80");
    QTest::newRow("space inside kept") << QByteArray("a \xE2\x80\x83 b");
    QTest::newRow("only white space") << QByteArray(" \xE2\x80\x8A\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not UTF-8") << QByteArray(" \xFF note \xC3 ");
  }
  void transcriptTrimmedLikeItsText() {
    QFETCH(QByteArray, text);
    // The oracle decodes the bytes, applies QString::trimmed, which uses QChar::isSpace, and
    // encodes again. Rows such as U+00A0, U+3000, U+2028, U+0085 and U+200A therefore count as
    // space. The four-byte emoji and the inner U+2003 must stay.
    QCOMPARE(audio_ai::trimmedUtf8(text), QString::fromUtf8(text).trimmed().toUtf8());
  }

  void extractOutputText_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("output_text wins")
        << QByteArray(R"({"output_text":"A","output":[{"content":[{"text":"B"}]}]})") << "A";
    // An empty output_text falls back to the output list. Each message's text goes on its own
    // line.
    QTest::newRow("two messages")
        << QByteArray(
               R"({"output_text":"","output":[{"content":[{"text":"one"}]},{"content":[{"text":"two"}]}]})")
        << "one\ntwo";
    // Non-object items, non-list content, empty or non-string text, and parts without text are
    // skipped. " b" keeps its leading space because extraction does not trim.
    QTest::newRow("skipped pieces add no line")
        << QByteArray(
               R"({"output":[3,{"content":"x"},{"content":[{"text":""},{"text":5},"t",{"text":"a"}]},)"
               R"({"content":[{"type":"x"},{"text":" b"}]}]})")
        << "a\n b";
    QTest::newRow("output_text not a string")
        << QByteArray(R"({"output_text":7,"output":[{"content":[{"text":"z"}]}]})") << "z";
    // A missing or non-list "output" gives an empty string, not an error.
    QTest::newRow("output missing") << QByteArray(R"({"id":"r"})") << "";
    QTest::newRow("output not a list") << QByteArray(R"({"output":"text"})") << "";
  }
  void extractOutputText() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    // Every reply row is valid JSON, so object() receives the parsed object.
    QCOMPARE(audio_ai::extractOutputText(QJsonDocument::fromJson(reply).object()), expected);
  }

  // No key is built in: a missing or blank key fails both calls with a text
  // that says how to set one, before anything is sent.
  void noKeyNoRequest_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("unset") << QByteArray();
    // A key of only spaces and tabs counts as missing, the same as an unset one.
    QTest::newRow("blank") << QByteArray(" \t ");
  }
  void noKeyNoRequest() {
    QFETCH(QByteArray, key);
    setSetting("VEXO_AI_API_KEY", key);
    AudioAIService service;
    QVERIFY(!service.isConfigured());
    const QString missing = QStringLiteral(
        "!The AI service key is missing: set \"ai_api_key\" in the settings file or "
        "the environment variable VEXO_AI_API_KEY.");
    QCOMPARE(outcome(service.transcribeAudio(writeFile("a.m4a", "abc"))), missing);
    QCOMPARE(outcome(service.summarizeTranscript(QStringLiteral("t"))), missing);
    QCOMPARE(ai->requestCount(), 0);
  }

  // A wrong key is the service's refusal, passed on with its body.
  void wrongKeyRefused() {
    setSetting("VEXO_AI_API_KEY", "other-key");
    AudioAIService service;
    const QString result = outcome(service.transcribeAudio(writeFile("a.m4a", "abc")));
    QVERIFY2(result.startsWith(QStringLiteral("!Transcription failed (401): {\"error\"")),
             qPrintable(result));
    QCOMPARE(ai->refusedCount(), 1);
  }

  // A recording over the service's limit fails before it is sent; one at
  // the limit goes.
  void oversizedRecording() {
    // With a limit of 10, 11 bytes are refused and 10 bytes go through, so the limit is inclusive.
    setSetting("VEXO_AI_MAX_UPLOAD_BYTES", "10");
    AudioAIService service;
    QCOMPARE(outcome(service.transcribeAudio(writeFile("big.m4a", QByteArray(11, 'x')))),
             QStringLiteral("!The recording is too large for transcription (11 bytes; the service "
                            "accepts at most 10)."));
    // This is checked before the second call, which does send a request.
    QCOMPARE(ai->requestCount(), 0);
    QCOMPARE(outcome(service.transcribeAudio(writeFile("fits.m4a", QByteArray(10, 'x')))),
             ai->demoTranscript());
  }

  // A service that goes silent ends the call after the idle limit.
  void silentServiceTimesOut() {
    // A 300 ms limit is reported as "0.3 s".
    setSetting("VEXO_AI_IDLE_TIMEOUT_MS", "300");
    // A silent reply never answers, so only the idle limit can end the call.
    AiStandIn::Reply silent;
    silent.silent = true;
    ai->setTranscriptionReply(silent);
    ai->setSummaryReply(silent);
    AudioAIService service;
    QCOMPARE(outcome(service.transcribeAudio(writeFile("a.m4a", "abc"))),
             QStringLiteral("!The AI service showed no progress for 0.3 s; the transcription was "
                            "stopped."));
    QCOMPARE(outcome(service.summarizeTranscript(QStringLiteral("t"))),
             QStringLiteral("!The AI service showed no progress for 0.3 s; the summary was "
                            "stopped."));
  }

  // A slow answer that comes within the limit is taken.
  void slowAnswerTaken() {
    // A 20000 ms idle limit is far above the 400 ms delay, so the late reply must be accepted.
    setSetting("VEXO_AI_IDLE_TIMEOUT_MS", "20000");
    AiStandIn::Reply slow = AiStandIn::Reply::text("late but fine");
    slow.delayMs = 400;
    ai->setTranscriptionReply(slow);
    AudioAIService service;
    QCOMPARE(outcome(service.transcribeAudio(writeFile("a.m4a", "abc"))),
             QStringLiteral("late but fine"));
  }

  void unreadableRecording() {
    AudioAIService service;
    // The file was never written, so reading fails and raises an exception before any request. The
    // message starts with "Cannot read ".
    const QString result = outcome(service.transcribeAudio(dir.filePath("missing.m4a")));
    QVERIFY2(result.startsWith(QStringLiteral("!Exception: Cannot read ")), qPrintable(result));
    QCOMPARE(ai->requestCount(), 0);
  }
};

// A QCoreApplication without GUI runs the slots. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(AudioAIServiceTest)
#include "test_audio_ai_service.moc"
