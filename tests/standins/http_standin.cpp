#include "standins/http_standin.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "standins/accept_loop.h"

namespace vexo::test {

// Gives the fully decoded value of `key` from the raw query string, or an empty string when the
// key is absent.
QString RecordedRequest::queryValue(const QString& key) const {
  return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

namespace {

// Reply bodies from this size on are sent uncompressed, whatever the client
// accepts.
constexpr qsizetype kCompressBelow = 256 * 1024;

}  // namespace

struct HttpStandIn::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = -1;
  bool tls = false;
  // Guards routes, streamingRoutes, fallback, requests and stopping, and is the lock that the
  // waits on `stopped` use.
  mutable std::mutex mutex;
  std::condition_variable stopped;
  // Set only by the destructor; every timed wait in send and sendFile checks it so a stalled reply
  // ends at stop rather than after its full wait.
  bool stopping = false;
  // Each route is ((method, path), handler): method "*" matches any method, and a path ending in
  // '*' matches by prefix.
  QList<QPair<QPair<QString, QString>, Handler>> routes;
  QList<QPair<QPair<QString, QString>, StreamHandler>> streamingRoutes;
  Handler fallback;
  QList<RecordedRequest> requests;
  // Only sendGenerated adds to this, so bodies sent from files or strings are not counted.
  std::atomic<qint64> bytesSent{0};

  Handler find(const QString& method, const QString& path) {
    std::lock_guard lock(mutex);
    for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
      const QString& m = it->first.first;
      const QString& p = it->first.second;
      if (m != method && m != QLatin1String("*")) continue;
      if (p.endsWith(QLatin1Char('*')) ? path.startsWith(p.chopped(1)) : path == p)
        return it->second;
    }
    return fallback;
  }

  // Same matching as find, but with no fallback: an empty result sends the request down the
  // buffered path.
  StreamHandler findStreaming(const QString& method, const QString& path) {
    std::lock_guard lock(mutex);
    for (auto it = streamingRoutes.crbegin(); it != streamingRoutes.crend(); ++it) {
      const QString& m = it->first.first;
      const QString& p = it->first.second;
      if (m != method && m != QLatin1String("*")) continue;
      if (p.endsWith(QLatin1Char('*')) ? path.startsWith(p.chopped(1)) : path == p)
        return it->second;
    }
    return {};
  }

  // `reader` is non-null only for body methods registered with streamedBodies.
  void handle(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader = nullptr) {
    RecordedRequest r;
    r.method = QString::fromStdString(req.method);
    // The query is everything after the first '?', left undecoded.
    const auto q = req.target.find('?');
    if (q != std::string::npos) r.query = QString::fromStdString(req.target.substr(q + 1));
    // cpp-httplib decodes the path; keep the raw form the client sent.
    r.path = QString::fromStdString(q == std::string::npos ? req.target : req.target.substr(0, q));
    for (const auto& [name, value] : req.headers)
      r.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    ScriptedReply reply;
    StreamHandler streaming = reader ? findStreaming(r.method, r.path) : StreamHandler();
    // A streamed request is recorded before its body is read, so its recorded body stays empty.
    if (streaming) {
      {
        std::lock_guard lock(mutex);
        requests.append(r);
      }
      // Wraps the httplib reader; it points into this call's stack, so it is only usable while the
      // handler runs.
      BodyReader read = [reader](const std::function<bool(const char*, size_t)>& sink) {
        return (*reader)([&sink](const char* data, size_t size) { return sink(data, size); });
      };
      reply = streaming(r, read);
    } else {
      // Without a streaming route, the whole body is drained into memory before the handler sees
      // it.
      if (reader) {
        std::string body;
        (*reader)([&body](const char* data, size_t size) {
          body.append(data, size);
          return true;
        });
        r.body = QByteArray::fromStdString(body);
      } else {
        r.body = QByteArray::fromStdString(req.body);
      }
      {
        // Recording before the handler runs lets waitForRequests see a request whose reply is
        // stalled or delayed.
        std::lock_guard lock(mutex);
        requests.append(r);
      }
      Handler handler = find(r.method, r.path);
      if (handler) {
        reply = handler(r);
      } else {
        reply.status = 404;
        reply.body = R"({"error":"not found"})";
      }
    }
    send(reply, res);
  }

  // The checks run in a fixed order, so a reply with bodyFile ignores generatedBytes,
  // chunkIntervalMs and the rest, and a stall or delay applies to every kind.
  void send(const ScriptedReply& reply, httplib::Response& res) {
    // A stall waits up to 120 s or until stop and then answers 503 with no body; a delay waits
    // delayMs, or less at stop, and then answers normally.
    if (reply.stall || reply.delayMs > 0) {
      std::unique_lock lock(mutex);
      const auto limit = reply.stall ? std::chrono::milliseconds(120000)
                                     : std::chrono::milliseconds(reply.delayMs);
      stopped.wait_for(lock, limit, [this] { return stopping; });
      if (reply.stall) {
        res.status = 503;
        return;
      }
    }
    res.status = reply.status;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
      res.set_header(it.key().toStdString(), it.value().toStdString());
    if (!reply.bodyFile.isEmpty()) {
      sendFile(reply, res);
      return;
    }
    if (reply.generatedBytes >= 0) {
      sendGenerated(reply, res);
      return;
    }
    // Trickles the body chunked, sleeping before each 1024-byte piece: a 3000-byte body goes out
    // as 1024, 1024 and 952, then the last chunk.
    if (reply.chunkIntervalMs > 0) {
      auto body = std::make_shared<std::string>(reply.body.toStdString());
      const int interval = reply.chunkIntervalMs;
      res.set_chunked_content_provider(
          reply.contentType.toStdString(),
          [body, interval, offset = size_t(0)](size_t, httplib::DataSink& sink) mutable {
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            // UNAVOIDABLE: the stand-in plays a slow peer, a piece per interval
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
            const size_t n = std::min<size_t>(1024, body->size() - offset);
            sink.write(body->data() + offset, n);
            offset += n;
            return true;
          });
      return;
    }
    // Announces the body's full length but stops at truncateAfter: with 1000 bytes cut at 400, the
    // first call writes 400 and the next, at offset 400, returns false so the connection closes
    // short.
    if (reply.truncateAfter >= 0) {
      auto body = std::make_shared<std::string>(reply.body.toStdString());
      const size_t cut = size_t(reply.truncateAfter);
      res.set_content_provider(body->size(), reply.contentType.toStdString(),
                               [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // closes the connection
                                 sink.write(body->data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
      return;
    }
    if (reply.body.size() >= kCompressBelow) {
      // Large replies go out as they are: the server would compress them
      // (with brotli when the client accepts it), which takes seconds for a
      // few megabytes and would dwarf what the client does with them.
      // Replies given by a content provider with a length are never
      // compressed.
      auto body = std::make_shared<std::string>(reply.body.toStdString());
      res.set_content_provider(body->size(), reply.contentType.toStdString(),
                               [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset,
                                                   std::min(length, body->size() - offset));
                               });
      return;
    }
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
  }

  // Sends generatedBytes of 'x' filler in 64 KiB pieces: 150000 bytes go out as 65536, 65536 and
  // 18928.
  void sendGenerated(const ScriptedReply& reply, httplib::Response& res) {
    const size_t total = size_t(reply.generatedBytes);
    auto piece = std::make_shared<std::string>(64 * 1024, 'x');
    auto write = [this, piece, total](size_t offset, httplib::DataSink& sink) {
      if (offset >= total) return false;
      const size_t n = std::min(piece->size(), total - offset);
      if (!sink.write(piece->data(), n)) return false;
      // Counted only after the sink accepts the piece.
      bytesSent += qint64(n);
      return true;
    };
    if (reply.generatedChunked) {
      res.set_chunked_content_provider(
          reply.contentType.toStdString(),
          [write, total, offset = size_t(0)](size_t, httplib::DataSink& sink) mutable {
            if (offset >= total) {
              sink.done();
              return true;
            }
            if (!write(offset, sink)) return false;
            // Advances by the same amount write sent, so the chunked body ends with done exactly
            // at total.
            offset += std::min<size_t>(64 * 1024, total - offset);
            return true;
          });
    } else {
      res.set_content_provider(
          total, reply.contentType.toStdString(),
          [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
    }
  }

  // Streams the reply body from a file, a piece at a time.
  void sendFile(const ScriptedReply& reply, httplib::Response& res) {
    // The file is shared with the provider lambdas so it stays open as long as the response may
    // read it.
    std::shared_ptr<std::FILE> file(std::fopen(reply.bodyFile.toLocal8Bit().constData(), "rb"),
                                    [](std::FILE* f) {
                                      if (f) std::fclose(f);
                                    });
    // A missing file or a failed seek answers 500 with a JSON error in place of the body.
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
      res.status = 500;
      res.set_content("{\"error\":\"body file missing\"}", "application/json");
      return;
    }
    const qint64 fileSize = std::ftell(file.get());
    // Worked case: a 10000-byte file, offset 2000 and length 5000 give 5000 bytes; truncateAfter
    // 3000 makes sendable 3000, and stallAfter 1000 makes stallAt 1000.
    const qint64 start = std::min(reply.bodyFileOffset, fileSize);
    qint64 length = fileSize - start;
    if (reply.bodyFileLength >= 0) length = std::min(length, reply.bodyFileLength);
    const qint64 sendable =
        reply.truncateAfter >= 0 ? std::min(reply.truncateAfter, length) : length;
    const qint64 stallAt = reply.stallAfter >= 0 ? std::min(reply.stallAfter, sendable) : -1;
    // At least one byte per piece, even when chunkBytes is zero or negative.
    const size_t piece = size_t(std::max<qint64>(1, reply.chunkBytes));
    const int interval = reply.chunkIntervalMs;
    // Writes the piece at `offset`: the bytes written, or -1 to end the
    // body (before its end: the connection is closed).
    auto write = [this, file, start, sendable, stallAt, piece, interval](
                     size_t offset, size_t wanted, httplib::DataSink& sink) -> qint64 {
      // At the stall point it waits up to two minutes or until stop, then ends the body early,
      // which closes the connection.
      if (stallAt >= 0 && qint64(offset) >= stallAt) {
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, std::chrono::minutes(2), [this] { return stopping; });
        return -1;
      }
      if (qint64(offset) >= sendable) return -1;  // truncated: close the connection
      // The first piece goes out at once; a stop during an interval ends the body.
      if (interval > 0 && offset > 0) {
        std::unique_lock lock(mutex);
        if (stopped.wait_for(lock, std::chrono::milliseconds(interval),
                             [this] { return stopping; }))
          return -1;
      }
      const qint64 limit = stallAt >= 0 ? std::min(sendable, stallAt) : sendable;
      // Each piece is the smallest of what httplib asks, what remains before the limit and the
      // piece size.
      std::vector<char> buffer(std::min<size_t>({wanted, size_t(limit) - offset, piece}));
      // Seeks on each call because httplib supplies the offset and the file handle is shared by
      // both providers.
      if (std::fseek(file.get(), long(start + qint64(offset)), SEEK_SET) != 0) return -1;
      const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
      if (n == 0 || !sink.write(buffer.data(), n)) return -1;
      return qint64(n);
    };
    // Chunked: the last chunk is sent only when offset reaches length; a cut or stall ends it
    // without one.
    if (reply.chunked) {
      res.set_chunked_content_provider(
          reply.contentType.toStdString(),
          [write, length, offset = size_t(0)](size_t, httplib::DataSink& sink) mutable {
            if (qint64(offset) >= length) {
              sink.done();
              return true;
            }
            const qint64 n = write(offset, size_t(length) - offset, sink);
            if (n < 0) return false;
            offset += size_t(n);
            return true;
          });
      return;
    }
    // Announces `length` even when sendable is smaller, so a cut shows as a body shorter than its
    // Content-Length.
    res.set_content_provider(size_t(length), reply.contentType.toStdString(),
                             [write](size_t offset, size_t wanted, httplib::DataSink& sink) {
                               return write(offset, wanted, sink) >= 0;
                             });
  }
};

// No fixed port (the system picks one) and buffered request bodies.
HttpStandIn::HttpStandIn(const TlsFiles* tls) : HttpStandIn(Options{tls, 0, false}) {}

HttpStandIn::HttpStandIn(const Options& options) : d(std::make_unique<Impl>()) {
  if (options.tls) {
    d->server =
        std::make_unique<httplib::SSLServer>(options.tls->certificate.toLocal8Bit().constData(),
                                             options.tls->privateKey.toLocal8Bit().constData());
    d->tls = true;
  } else {
    d->server = std::make_unique<httplib::Server>();
  }
  // A server that is not valid (for one, TLS files that fail to load) returns here with port -1,
  // so isRunning is false.
  if (!d->server->is_valid()) return;
  d->server->set_read_timeout(30, 0);
  d->server->set_write_timeout(30, 0);
  d->server->set_keep_alive_max_count(100);
  // Replies go out as written: without this a reply whose head and body
  // leave in two writes waits for the client's delayed acknowledgement
  // (some 40 ms a request on loopback), which no real service does.
  d->server->set_tcp_nodelay(true);
  // Idle kept-alive connections hold the server open at stop; keep them short.
  d->server->set_keep_alive_timeout(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    d->handle(req, res);
  };
  // Every path goes to handle; the routing is done by Impl, not by httplib.
  d->server->Get(".*", handler);
  // With streamedBodies, body methods get the ContentReader form so a streaming route can read the
  // body piece by piece.
  if (options.streamedBodies) {
    auto reading = [this](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) { d->handle(req, res, &reader); };
    d->server->Post(".*", reading);
    d->server->Put(".*", reading);
    d->server->Delete(".*", reading);
    d->server->Patch(".*", reading);
  } else {
    d->server->Post(".*", handler);
    d->server->Put(".*", handler);
    d->server->Delete(".*", handler);
    d->server->Patch(".*", handler);
  }
  // When the fixed port cannot be bound, port stays -1 and no accept loop starts.
  if (options.port > 0) {
    if (!bindAlone(*d->server, "127.0.0.1", options.port)) return;
    d->port = options.port;
  } else {
    d->port = bindAnyAlone(*d->server, "127.0.0.1");
  }
  // A port of zero or less from bindAnyAlone counts as not bound.
  if (d->port <= 0) return;
  startAcceptLoop(*d->server, d->thread);
}

// Setting stopping and notifying comes first so stalled or trickling replies return, letting stop
// and join finish without waiting out their timeouts.
HttpStandIn::~HttpStandIn() {
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->stopped.notify_all();
  if (d->server) d->server->stop();
  if (d->thread.joinable()) d->thread.join();
}

bool HttpStandIn::isRunning() const { return d->port > 0; }
int HttpStandIn::port() const { return d->port; }

QString HttpStandIn::origin() const {
  return QStringLiteral("%1://127.0.0.1:%2")
      .arg(d->tls ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(d->port);
}

// Safe to call while running; the new route takes precedence over any earlier route it overlaps.
void HttpStandIn::route(const QString& method, const QString& path, Handler handler) {
  std::lock_guard lock(d->mutex);
  d->routes.append({{method, path}, std::move(handler)});
}

// Every matching request gets a copy of the same reply.
void HttpStandIn::script(const QString& method, const QString& path, const ScriptedReply& reply) {
  route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void HttpStandIn::routeStreaming(const QString& method, const QString& path,
                                 StreamHandler handler) {
  std::lock_guard lock(d->mutex);
  d->streamingRoutes.append({{method, path}, std::move(handler)});
}

// Replaces any earlier fallback; it answers when no route matches.
void HttpStandIn::setFallback(Handler handler) {
  std::lock_guard lock(d->mutex);
  d->fallback = std::move(handler);
}

// Returns a copy taken under the lock.
QList<RecordedRequest> HttpStandIn::requests() const {
  std::lock_guard lock(d->mutex);
  return d->requests;
}

qint64 HttpStandIn::bytesSent() const { return d->bytesSent; }

void HttpStandIn::clearRequests() {
  std::lock_guard lock(d->mutex);
  d->requests.clear();
}

// Polls with QTest::qWaitFor, which processes events meanwhile; true once at least `count`
// requests are recorded within the timeout.
bool HttpStandIn::waitForRequests(int count, int timeoutMs) const {
  return QTest::qWaitFor([this, count] { return requests().size() >= count; }, timeoutMs);
}

}  // namespace vexo::test
