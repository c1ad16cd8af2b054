// The request layer every HTTP client of the app goes through, against
// loopback stand-ins: the limits on silence and on the whole exchange, the
// redirect rule, the size limit, streamed bodies, the clear-text rule, and
// that every request ends: cancelled, its owner gone or its manager gone;
// the limits and the endings also for replies received off the caller's
// thread.
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "services/api/http_request.h"
#include "standins/http_standin.h"
#include "support/test_support.h"
#include "utils/trusted_network.h"

using namespace vexo;
using test::HttpStandIn;
using test::ScriptedReply;

namespace {

constexpr int kSuccess = -1;

// The outcome as a caller sees it: the reply, or the failure's kind.
struct Outcome {
  std::optional<HttpReply> reply;
  std::optional<HttpFailure> failure;
  int kind() const { return failure ? int(failure->kind()) : kSuccess; }
  QString text() const {
    return failure
               ? HttpFailure::kindName(failure->kind()) + QStringLiteral(": ") + failure->message()
               : QStringLiteral("HTTP %1").arg(reply->status);
  }
};

QCoro::Task<void> runInto(HttpRequest request, std::shared_ptr<std::optional<Outcome>> into) {
  Outcome outcome;
  try {
    outcome.reply = co_await http::send(std::move(request));
  } catch (const HttpFailure& failure) {
    outcome.failure = failure;
  }
  *into = std::move(outcome);
}

// A request on its way; `outcome` is set when it has ended.
struct Pending {
  std::shared_ptr<std::optional<Outcome>> outcome = std::make_shared<std::optional<Outcome>>();
  std::optional<QCoro::Task<void>> runner;
};

std::unique_ptr<Pending> start(HttpRequest request) {
  auto pending = std::make_unique<Pending>();
  pending->runner.emplace(runInto(std::move(request), pending->outcome));
  return pending;
}

QCoro::Task<Outcome> outcomeOf(HttpRequest request) {
  auto into = std::make_shared<std::optional<Outcome>>();
  co_await runInto(std::move(request), into);
  co_return std::move(**into);
}

Outcome sendOnce(HttpRequest request) { return test::await(outcomeOf(std::move(request))); }

HttpRequest get(const QString& url) {
  HttpRequest request;
  request.url = QUrl(url);
  return request;
}

}  // namespace

class HttpRequestTest : public QObject {
  Q_OBJECT

 private slots:
  // The limits: silence in a phase fails with that phase's kind; a slow reply
  // that keeps moving outlasts its limit on silence, not a limit on the whole
  // exchange; the size limit cuts a reply as soon as it passes it, announced
  // or not, and streaming it to a sink lifts it.
  void limits_data() {
    QTest::addColumn<bool>("stall");
    QTest::addColumn<int>("chunkIntervalMs");  // a 1 KiB piece this often
    QTest::addColumn<qint64>("generatedBytes");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("toSink");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("offThread");
    const qint64 none = -1;
    const int timeout = int(HttpFailure::Kind::receiveTimeout);
    const int tooLarge = int(HttpFailure::Kind::tooLarge);
    const qint64 mib = 1024 * 1024;
    struct Row {
      const char* name;
      bool stall;
      int chunkIntervalMs;
      qint64 generatedBytes;
      bool chunked;
      int idleMs;
      int totalMs;
      qint64 maxBytes;
      bool toSink;
      int kind;
    };
    const Row rows[] = {
        {"silent server", true, 0, none, false, 300, 0, mib, false, timeout},
        {"slow but moving, past the limit on silence", false, 100, none, false, 1500, 0, mib, false,
         kSuccess},
        {"slow but moving, past the limit on the whole", false, 100, none, false, 0, 600, mib,
         false, timeout},
        {"announced, above the limit", false, 0, 200 * mib, false, 60000, 0, mib, false, tooLarge},
        {"chunked, above the limit", false, 0, 200 * mib, true, 60000, 0, mib, false, tooLarge},
        {"exactly the limit", false, 0, mib, true, 60000, 0, mib, false, kSuccess},
        {"above the limit, into a sink", false, 0, 3 * mib, true, 60000, 0, mib, true, kSuccess},
    };
    for (bool offThread : {false, true}) {
      for (const Row& r : rows) {
        // A sink answers each piece at once: such a request stays on the
        // caller's thread.
        if (offThread && r.toSink) continue;
        QTest::addRow("%s%s", r.name, offThread ? ", received off the thread" : "")
            << r.stall << r.chunkIntervalMs << r.generatedBytes << r.chunked << r.idleMs
            << r.totalMs << r.maxBytes << r.toSink << r.kind << offThread;
      }
    }
  }
  void limits() {
    QFETCH(bool, stall);
    QFETCH(int, chunkIntervalMs);
    QFETCH(qint64, generatedBytes);
    QFETCH(bool, chunked);
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, toSink);
    QFETCH(int, kind);
    QFETCH(bool, offThread);
    HttpStandIn server;
    ScriptedReply reply;
    reply.stall = stall;
    reply.chunkIntervalMs = chunkIntervalMs;
    if (chunkIntervalMs > 0) reply.body = QByteArray(20 * 1024, 'x');  // about 2 s
    reply.generatedBytes = generatedBytes;
    reply.generatedChunked = chunked;
    // A type the stand-in does not compress: a compressed stream holds its
    // pieces back until its end.
    reply.contentType = "application/octet-stream";
    server.setFallback([reply](const auto&) { return reply; });

    HttpRequest request = get(server.origin() + "/data");
    request.deadline = HttpDeadline::idle(idleMs);
    request.deadline.totalMs = totalMs;
    request.maxReplyBytes = maxBytes;
    request.receiveOffThread = offThread;
    qint64 sunk = 0;
    if (toSink)
      request.sink = [&sunk](const QByteArray& piece) {
        sunk += piece.size();
        return true;
      };
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = sendOnce(std::move(request));
    QVERIFY2(outcome.kind() == kind, qPrintable(outcome.text()));
    if (kind == kSuccess) {
      const qint64 expected = generatedBytes >= 0 ? generatedBytes : 20 * 1024;
      QCOMPARE(outcome.reply->bodyBytes, expected);
      QCOMPARE(toSink ? sunk : qint64(outcome.reply->body.size()), expected);
      if (chunkIntervalMs > 0) QVERIFY(clock.elapsed() > idleMs);  // it did outlast the limit
    } else if (kind == int(HttpFailure::Kind::tooLarge)) {
      QVERIFY(outcome.failure->message().contains(QString::number(maxBytes)));
      // Reading stopped near the limit, not at the end of the reply.
      QVERIFY2(server.bytesSent() < 64LL * 1024 * 1024,
               qPrintable(QString::number(server.bytesSent())));
    }
  }

  // The redirect rule: never to another origin (another port here; https to
  // plain http is one too), so the other server receives nothing and the
  // redirect itself is the answer; within the origin only when the request
  // asks to follow.
  void redirects_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("answer");
    for (int status : {301, 302, 303, 307, 308}) {
      QTest::addRow("%d elsewhere, following", status) << status << false << true << status;
      QTest::addRow("%d elsewhere, not following", status) << status << false << false << status;
    }
    QTest::newRow("302 within, following") << 302 << true << true << 200;
    QTest::newRow("302 within, not following") << 302 << true << false << 302;
  }
  void redirects() {
    QFETCH(int, status);
    QFETCH(bool, sameOrigin);
    QFETCH(bool, follow);
    QFETCH(int, answer);
    HttpStandIn first, other;
    ScriptedReply moved = ScriptedReply::json("{}", status);
    moved.contentType = "application/octet-stream";
    moved.headers.insert("Location", (sameOrigin ? first.origin() : other.origin()) + "/target");
    ScriptedReply target = ScriptedReply::json("here");
    target.contentType = "application/octet-stream";
    first.script("GET", "/moved", moved);
    first.script("GET", "/target", target);
    other.setFallback([](const auto&) { return ScriptedReply::json("stolen"); });
    HttpRequest request = get(first.origin() + "/moved");
    request.addHeader("Authorization", "Bearer SECRET");
    request.followRedirects = follow;
    const Outcome outcome = sendOnce(std::move(request));
    QVERIFY2(outcome.reply, qPrintable(outcome.text()));
    QCOMPARE(outcome.reply->status, answer);
    QVERIFY(!outcome.reply->body.contains("stolen"));
    QCOMPARE(other.requests().size(), 0);
    if (answer == 200) QCOMPARE(outcome.reply->body, QByteArray("here"));
  }

  // A request that carries a secret goes over https, or in clear text only to
  // this machine; otherwise nothing is sent.
  void secretsStayOffClearText_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("sent");
    QTest::newRow("http to another host") << "http://api.example.com/v1" << false;
    QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0:%1/v1" << false;
    QTest::newRow("http to loopback") << "http://127.0.0.1:%1/v1" << true;
  }
  void secretsStayOffClearText() {
    QFETCH(QString, url);
    QFETCH(bool, sent);
    HttpStandIn server;
    server.setFallback([](const auto&) { return ScriptedReply::json("{}"); });
    HttpRequest request = get(url.contains("%1") ? url.arg(server.port()) : url);
    request.secretSetting = QStringLiteral("service_origin");
    const Outcome outcome = sendOnce(std::move(request));
    if (sent) {
      QVERIFY2(outcome.reply, qPrintable(outcome.text()));
      QCOMPARE(server.requests().size(), 1);
      return;
    }
    QCOMPARE(outcome.kind(), int(HttpFailure::Kind::insecure));
    QVERIFY(outcome.failure->message().contains("service_origin"));
    QCOMPARE(server.requests().size(), 0);
  }

  // Every request ends, as a cancellation, however it is stopped while the
  // server holds it; a request cancelled before it starts is never sent.
  void everyRequestEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("offThread");
    for (bool offThread : {false, true}) {
      const char* where = offThread ? ", received off the thread" : "";
      QTest::addRow("cancelled%s", where) << "cancel" << offThread;
      QTest::addRow("cancelled before it starts%s", where) << "cancel first" << offThread;
      QTest::addRow("owner deleted%s", where) << "owner" << offThread;
      QTest::addRow("shared manager deleted%s", where) << "shared" << offThread;
    }
    // A request with a manager of its own is received where the manager is.
    QTest::newRow("given manager deleted") << "manager" << false;
  }
  void everyRequestEnds() {
    QFETCH(QString, how);
    QFETCH(bool, offThread);
    HttpStandIn server;
    ScriptedReply stalled;
    stalled.stall = true;
    server.setFallback([stalled](const auto&) { return stalled; });
    HttpRequest request = get(server.origin() + "/held");
    request.receiveOffThread = offThread;
    auto owner = std::make_unique<QObject>();
    request.owner = owner.get();
    auto* manager = new TrustedNetworkAccessManager;
    if (how == "manager") request.manager = QPointer<QNetworkAccessManager>(manager);
    if (how == "shared") setAppNetworkManager(manager);
    HttpCancel cancel = request.cancel;
    if (how == "cancel first") cancel.cancel();
    auto pending = start(std::move(request));
    if (how != "cancel first") {
      QVERIFY(server.waitForRequests(1));
      QVERIFY(!pending->outcome->has_value());
      if (how == "cancel") cancel.cancel();
      if (how == "owner") owner.reset();
      if (how == "manager" || how == "shared") {
        delete manager;
        manager = nullptr;
      }
    }
    QTRY_VERIFY_WITH_TIMEOUT(pending->outcome->has_value(), 10000);
    QCOMPARE((*pending->outcome)->kind(), int(HttpFailure::Kind::cancel));
    QCOMPARE(server.requests().size(), how == "cancel first" ? 0 : 1);
    setAppNetworkManager(nullptr);
    delete manager;
  }

  // Bodies for the clients that stream: a file goes out from its device, a
  // multipart form goes as one, and a sink that cannot store a piece stops
  // the download.
  void streamedBodies() {
    HttpStandIn server;
    server.setFallback([](const test::RecordedRequest& r) {
      ScriptedReply reply = ScriptedReply::json(QByteArray::number(r.body.size()));
      if (r.path == "/big") {
        reply.generatedBytes = 2 * 1024 * 1024;
        reply.generatedChunked = true;
      }
      return reply;
    });
    QByteArray content(300 * 1024, 'f');
    QBuffer file(&content);
    QVERIFY(file.open(QIODevice::ReadOnly));
    HttpRequest upload = get(server.origin() + "/upload");
    upload.method = "PUT";
    upload.bodyDevice = &file;
    qint64 sentBytes = 0;
    upload.uploadProgress = [&sentBytes](qint64 done, qint64) {
      sentBytes = std::max(sentBytes, done);
    };
    Outcome outcome = sendOnce(std::move(upload));
    QVERIFY2(outcome.reply, qPrintable(outcome.text()));
    QCOMPARE(outcome.reply->body, QByteArray::number(content.size()));
    QCOMPARE(sentBytes, qint64(content.size()));
    QCOMPARE(server.requests().last().body, content);

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"note\"");
    part.setBody("hello");
    form->append(part);
    HttpRequest post = get(server.origin() + "/form");
    post.method = "POST";
    post.multipart = form;
    outcome = sendOnce(std::move(post));
    delete form;
    QVERIFY2(outcome.reply, qPrintable(outcome.text()));
    QVERIFY(server.requests().last().header("content-type").startsWith("multipart/form-data"));

    HttpRequest download = get(server.origin() + "/big");
    qint64 stored = 0;
    download.sink = [&stored](const QByteArray& piece) {
      stored += piece.size();
      return stored < 512 * 1024;  // the disk is full
    };
    outcome = sendOnce(std::move(download));
    QCOMPARE(outcome.kind(), int(HttpFailure::Kind::writeFailed));
  }

  // A body streamed from a file, alone or as a multipart form's part, goes
  // out whole while the UI thread is busy: the server gets all of it, byte
  // for byte, before this thread turns its event loop again; the caller then
  // hears the answer (and, for the file, the full progress).
  void streamedBodyGoesOutWhileTheUiIsBusy_data() {
    QTest::addColumn<bool>("multipart");
    QTest::newRow("file") << false;
    QTest::newRow("multipart form") << true;
  }
  void streamedBodyGoesOutWhileTheUiIsBusy() {
    QFETCH(bool, multipart);
    HttpStandIn server;
    server.setFallback([](const test::RecordedRequest& r) {
      return ScriptedReply::json(QByteArray::number(r.body.size()));
    });
    QByteArray content(6 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char((i * 131 + i / 4099) & 0xff);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.bin"));
    {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      QCOMPARE(out.write(content), content.size());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    HttpRequest request = get(server.origin() + "/upload");
    request.method = "POST";
    std::unique_ptr<QHttpMultiPart> form;
    if (multipart) {
      // (Related, not form data: the stand-in keeps such a body as it came.)
      form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::RelatedType);
      QHttpPart part;
      part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
      part.setBodyDevice(&file);
      form->append(part);
      request.multipart = form.get();
    } else {
      request.addHeader("Content-Type", "application/octet-stream");
      request.bodyDevice = &file;
    }
    qint64 sent = 0;
    qint64 total = 0;
    request.uploadProgress = [&](qint64 done, qint64 of) {
      sent = std::max(sent, done);
      total = std::max(total, of);
    };
    auto pending = start(std::move(request));
    // Busy: no event of this thread is handled until the server has the
    // whole request.
    const QDeadlineTimer deadline(60000);
    while (server.requests().isEmpty() && !deadline.hasExpired()) QThread::yieldCurrentThread();
    QVERIFY2(!server.requests().isEmpty(), "the body stalled while the UI thread was busy");
    if (multipart)
      QVERIFY(server.requests().last().body.contains(content));
    else
      QCOMPARE(server.requests().last().body, content);
    QTRY_VERIFY_WITH_TIMEOUT(pending->outcome->has_value(), 10000);
    const Outcome& outcome = **pending->outcome;
    QVERIFY2(outcome.reply, qPrintable(outcome.text()));
    QCOMPARE(outcome.reply->body, QByteArray::number(server.requests().last().body.size()));
    if (!multipart) {
      QCOMPARE(sent, content.size());
      QCOMPARE(total, sent);
    }
  }

  // A long reply received off the caller's thread is read there: its head
  // arrives on another thread, the whole body is read while the caller's
  // thread is busy, and it reaches the caller in one piece, byte for byte.
  void longReplyArrivesWhileTheUiIsBusy() {
    constexpr qint64 size = 24 * 1024 * 1024;
    HttpStandIn server;
    server.setFallback([](const auto&) {
      ScriptedReply reply;
      reply.generatedBytes = size;
      reply.contentType = "application/octet-stream";
      return reply;
    });
    QThread* const ui = QThread::currentThread();
    std::atomic<QThread*> headThread{nullptr};
    http::setWatch({.onStart = {},
                    .onHead = [&headThread](const QUrl&) { headThread = QThread::currentThread(); },
                    .onEnd = {}});
    const auto unwatch = qScopeGuard([] { http::setWatch({}); });
    HttpRequest request = get(server.origin() + "/list");
    request.method = "PUT";
    request.body = R"({"doctor_id": 1})";
    request.maxReplyBytes = 2 * size;
    request.receiveOffThread = true;
    auto pending = start(std::move(request));
    QVERIFY(server.waitForRequests(1));
    // Busy: no event of this thread is handled until the server has sent
    // the whole reply.
    const QDeadlineTimer deadline(60000);
    while (server.bytesSent() < size && !deadline.hasExpired()) QThread::yieldCurrentThread();
    QVERIFY2(server.bytesSent() == size,
             qPrintable(QStringLiteral("the reply stalled at %1 bytes while the UI thread was busy")
                            .arg(server.bytesSent())));
    QTRY_VERIFY_WITH_TIMEOUT(pending->outcome->has_value(), 10000);
    const Outcome& outcome = **pending->outcome;
    QVERIFY2(outcome.reply, qPrintable(outcome.text()));
    QCOMPARE(outcome.reply->body.size(), size);
    QCOMPARE(outcome.reply->body, QByteArray(size, 'x'));
    QVERIFY(headThread.load() && headThread.load() != ui);
  }
};

QTEST_MAIN(HttpRequestTest)
#include "test_http_request.moc"
