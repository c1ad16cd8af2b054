#include "standins/ai_standin.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "standins/accept_loop.h"

namespace vexo::test {
namespace {

// Reply bodies from this size on are sent uncompressed, whatever the client
// accepts.
constexpr qsizetype kCompressBelow = 256 * 1024;

}  // namespace

// The default transcription reply, sent as plain text.
QByteArray AiStandIn::demoTranscript() {
  return "Patient is a 58-year-old man seen today for follow-up of type 2 diabetes and "
         "hypertension. He reports good adherence to metformin 1000 milligrams twice daily and "
         "lisinopril 10 milligrams once daily. Home glucose readings run between 130 and 160 in "
         "the mornings. He has had occasional tingling in both feet over the past two months, no "
         "chest pain, no shortness of breath. Blood pressure today 142 over 88, pulse 76, weight "
         "stable at 92 kilograms. Foot exam shows reduced monofilament sensation at the left great "
         "toe, skin intact. Plan: increase lisinopril to 20 milligrams daily, order HbA1c, renal "
         "panel and urine albumin to creatinine ratio, refer to podiatry, and review in six "
         "weeks with a home blood pressure diary.";
}

// Markdown with Overview, Key Points and Action Items sections. Wrapped by responseWithText, it
// forms the default summary reply.
QByteArray AiStandIn::demoSummary() {
  return "## Overview\n"
         "58-year-old man with type 2 diabetes and hypertension, seen for routine follow-up; "
         "glucose moderately above target, blood pressure above target, new sensory symptoms in "
         "both feet.\n\n"
         "## Key Points\n"
         "- Adherent to metformin 1000 mg twice daily and lisinopril 10 mg daily.\n"
         "- Morning glucose 130-160; BP 142/88, pulse 76, weight stable at 92 kg.\n"
         "- Two months of intermittent tingling in both feet; reduced monofilament sensation at "
         "the left great toe, skin intact.\n\n"
         "## Action Items\n"
         "- Increase lisinopril to 20 mg daily.\n"
         "- Order HbA1c, renal panel and urine albumin-to-creatinine ratio.\n"
         "- Refer to podiatry.\n"
         "- Review in 6 weeks with a home blood pressure diary.";
}

// Wraps the text as the only output_text piece of a single assistant message, inside an object of
// type "response", and serialises it as compact JSON.
QByteArray AiStandIn::responseWithText(const QByteArray& text) {
  QJsonObject piece{{QStringLiteral("type"), QStringLiteral("output_text")},
                    {QStringLiteral("text"), QString::fromUtf8(text)}};
  QJsonObject message{{QStringLiteral("type"), QStringLiteral("message")},
                      {QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), QJsonArray{piece}}};
  QJsonObject reply{{QStringLiteral("object"), QStringLiteral("response")},
                    {QStringLiteral("output"), QJsonArray{message}}};
  return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

struct AiStandIn::Impl {
  Options options;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  // Guards every field from here down. Setters and readers on test threads share these fields with
  // handlers on server threads.
  mutable std::mutex mutex;
  // Wakes replies held back in answer() when stopping is set by the destructor.
  std::condition_variable stopped;
  bool stopping = false;
  Reply transcriptionReply = Reply::text(AiStandIn::demoTranscript());
  Reply summaryReply = Reply::json(AiStandIn::responseWithText(AiStandIn::demoSummary()));
  // Consulted before the transcription queue. When it returns no reply, the queue and then the
  // default decide.
  Handler transcriptionHandler;
  QList<Reply> transcriptionQueue;
  QList<Reply> summaryQueue;
  QList<Request> transcriptions;
  QList<Request> summaries;
  // requestCount counts every POST, unknown paths included. refusedCount counts only those refused
  // for the key.
  int requestCount = 0;
  int refusedCount = 0;

  // The prefix has already lost its trailing slashes in the constructor, so the joined path never
  // holds "//".
  QString path(const char* endpoint) const { return options.prefix + QLatin1String(endpoint); }

  // Queued replies are used once each, first in first out. The fallback is never consumed.
  Reply next(QList<Reply>& queue, const Reply& fallback) {
    std::lock_guard lock(mutex);
    return queue.isEmpty() ? fallback : queue.takeFirst();
  }

  // A silent reply holds the connection until the destructor sets stopping, then answers 503. A
  // delayed reply waits delayMs, or less if stopping comes first, and then is sent as normal. The
  // wait releases the mutex, so other requests go on.
  void answer(const Reply& reply, httplib::Response& res) {
    if (reply.silent || reply.delayMs > 0) {
      std::unique_lock lock(mutex);
      if (reply.silent)
        stopped.wait(lock, [this] { return stopping; });
      else
        stopped.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                         [this] { return stopping; });
      if (stopping && reply.silent) {
        res.status = 503;
        return;
      }
    }
    res.status = reply.status;
    // Bodies of 256 KiB and more are sent through a content provider with a known length, so they
    // go out uncompressed.
    if (reply.body.size() >= kCompressBelow) {
      // A long transcript goes out as it is: the server would compress it
      // (with brotli when the client accepts it), which takes far longer
      // for megabytes than anything the client does with them. A reply
      // given by a content provider with a length is never compressed.
      auto body = std::make_shared<std::string>(reply.body.toStdString());
      res.set_content_provider(body->size(), reply.contentType.toStdString(),
                               [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Each call writes whatever is left from offset, capped at the
                                 // length asked for.
                                 return sink.write(body->data() + offset,
                                                   std::min(length, body->size() - offset));
                               });
      return;
    }
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
  }

  // Reads a body that is not kept (a refused request), so the client sees
  // the answer rather than a broken connection.
  static void drain(const httplib::Request& req, const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data())
      reader([](const httplib::MultipartFormData&) { return true; },
             [](const char*, size_t) { return true; });
    else
      reader([](const char*, size_t) { return true; });
  }

  void handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    Request r;
    r.path = QString::fromStdString(req.path);
    // Header names are lower-cased so Request lookups ignore case.
    for (const auto& [name, value] : req.headers)
      r.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    {
      // Counted before any check, so refused requests and 404s are included.
      std::lock_guard lock(mutex);
      ++requestCount;
    }
    const bool transcription = r.path == path("/v1/audio/transcriptions");
    const bool summary = r.path == path("/v1/responses");
    if (!transcription && !summary) {
      drain(req, reader);
      res.status = 404;
      res.set_content(R"({"error":{"message":"Unknown path"}})", "application/json");
      return;
    }
    // The Authorization header must be exactly "Bearer " followed by the configured key.
    if (r.header(QStringLiteral("authorization")) != QStringLiteral("Bearer ") + options.apiKey) {
      drain(req, reader);
      {
        std::lock_guard lock(mutex);
        ++refusedCount;
      }
      res.status = 401;
      res.set_content(
          R"({"error":{"message":"Incorrect API key provided","code":"invalid_api_key"}})",
          "application/json");
      return;
    }
    if (transcription) {
      // A transcription that is not multipart is drained and answered 400 without being recorded.
      if (!req.is_multipart_form_data()) {
        drain(req, reader);
        res.status = 400;
        res.set_content(R"({"error":{"message":"Expected multipart/form-data"}})",
                        "application/json");
        return;
      }
      // A new hash starts at each part header. finishPart stores the previous part's hash as hex
      // when the next header arrives, and stores the last part's hash once reading ends.
      std::unique_ptr<QCryptographicHash> hash;
      auto finishPart = [&] {
        if (hash && !r.parts.isEmpty()) r.parts.last().sha256 = hash->result().toHex();
      };
      const bool read = reader(
          [&](const httplib::MultipartFormData& header) {
            finishPart();
            Part part;
            part.name = QByteArray::fromStdString(header.name);
            part.fileName = QByteArray::fromStdString(header.filename);
            part.contentType = QByteArray::fromStdString(header.content_type);
            r.parts.append(part);
            hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
            return true;
          },
          [&](const char* data, size_t size) {
            // Data before any part header stops the read. The request is then still recorded, but
            // answered 400.
            if (r.parts.isEmpty()) return false;
            Part& part = r.parts.last();
            // File parts, those with a file name, keep at most keepFileBytes of content, while
            // plain fields are kept whole. For example, with a limit of 1000 and two 800-byte
            // chunks, the second chunk keeps only 200 bytes. The part's size still counts all 1600
            // bytes, and the hash covers all of them.
            const qint64 room = options.keepFileBytes - part.content.size();
            if (part.fileName.isEmpty() || room > 0)
              part.content.append(
                  data, part.fileName.isEmpty() ? qint64(size) : std::min<qint64>(room, size));
            part.size += qint64(size);
            hash->addData(QByteArrayView(data, qsizetype(size)));
            return true;
          });
      finishPart();
      {
        std::lock_guard lock(mutex);
        // Recorded even when reading failed, so a test can inspect what arrived.
        transcriptions.append(r);
      }
      if (!read) {
        res.status = 400;
        return;
      }
      // The handler is copied under the lock and called without it. It may therefore call the
      // setters, which take the same non-recursive mutex.
      Handler decide;
      {
        std::lock_guard lock(mutex);
        decide = transcriptionHandler;
      }
      if (decide) {
        if (std::optional<Reply> decided = decide(r)) {
          answer(*decided, res);
          return;
        }
      }
      answer(next(transcriptionQueue, transcriptionReply), res);
      return;
    }
    // A summary request's body is read whole and kept as it is.
    std::string body;
    reader([&body](const char* data, size_t size) {
      body.append(data, size);
      return true;
    });
    r.body = QByteArray::fromStdString(body);
    {
      std::lock_guard lock(mutex);
      summaries.append(r);
    }
    answer(next(summaryQueue, summaryReply), res);
  }
};

AiStandIn::AiStandIn() : AiStandIn(Options{}) {}

// Trailing slashes are dropped from the prefix, so path() and origin() join it without doubling
// the slash.
AiStandIn::AiStandIn(const Options& options) : d(std::make_unique<Impl>()) {
  d->options = options;
  while (d->options.prefix.endsWith(QLatin1Char('/'))) d->options.prefix.chop(1);
  d->server.set_tcp_nodelay(true);
  d->server.set_keep_alive_timeout(1);
  // Request bodies of any size are accepted, so large audio uploads are not refused.
  d->server.set_payload_max_length(std::numeric_limits<size_t>::max());
  auto handler = [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) { d->handle(req, res, reader); };
  // Every POST goes to handle() with a streaming content reader. Any GET gets the same
  // unknown-path 404.
  d->server.Post(".*", handler);
  d->server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error":{"message":"Unknown path"}})", "application/json");
  });
  if (options.port > 0) {
    // If the requested port cannot be bound, the port stays 0. No loop is started, and isRunning()
    // is false.
    if (!bindAlone(d->server, "127.0.0.1", options.port)) return;
    d->port = options.port;
  } else {
    d->port = bindAnyAlone(d->server, "127.0.0.1");
  }
  // Without a bound port no accept thread is started, so the destructor has nothing to join.
  if (d->port <= 0) return;
  startAcceptLoop(d->server, d->thread);
}

AiStandIn::~AiStandIn() {
  {
    std::lock_guard lock(d->mutex);
    // Stopping is set and all waiters are woken before the server stops, so held replies return
    // from answer() rather than keep a worker waiting.
    d->stopping = true;
  }
  d->stopped.notify_all();
  d->server.stop();
  if (d->thread.joinable()) d->thread.join();
}

// True only when a port was bound and the accept loop is still running.
bool AiStandIn::isRunning() const { return d->port > 0 && d->server.is_running(); }
int AiStandIn::port() const { return d->port; }
QString AiStandIn::origin() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(d->port) + d->options.prefix;
}

void AiStandIn::setTranscriptionReply(const Reply& reply) {
  std::lock_guard lock(d->mutex);
  d->transcriptionReply = reply;
}
void AiStandIn::setSummaryReply(const Reply& reply) {
  std::lock_guard lock(d->mutex);
  d->summaryReply = reply;
}
void AiStandIn::queueTranscriptionReply(const Reply& reply) {
  std::lock_guard lock(d->mutex);
  d->transcriptionQueue.append(reply);
}
void AiStandIn::queueSummaryReply(const Reply& reply) {
  std::lock_guard lock(d->mutex);
  d->summaryQueue.append(reply);
}
void AiStandIn::setTranscriptionHandler(Handler handler) {
  std::lock_guard lock(d->mutex);
  d->transcriptionHandler = std::move(handler);
}
// Returns a copy taken under the lock, so the caller holds a snapshot that later requests do not
// change.
QList<AiStandIn::Request> AiStandIn::transcriptions() const {
  std::lock_guard lock(d->mutex);
  return d->transcriptions;
}
QList<AiStandIn::Request> AiStandIn::summaries() const {
  std::lock_guard lock(d->mutex);
  return d->summaries;
}
int AiStandIn::requestCount() const {
  std::lock_guard lock(d->mutex);
  return d->requestCount;
}
int AiStandIn::refusedCount() const {
  std::lock_guard lock(d->mutex);
  return d->refusedCount;
}

}  // namespace vexo::test
