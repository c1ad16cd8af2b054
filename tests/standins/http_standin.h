#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace vexo::test {

// One request as the stand-in received it.
struct RecordedRequest {
  QString method;
  QString path;                    // without the query
  QString query;                   // raw, without "?"
  QMap<QString, QString> headers;  // names in lower case
  QByteArray body;
  QString header(const QString& name) const { return headers.value(name.toLower()); }
  QString queryValue(const QString& key) const;
};

// What the stand-in answers.
struct ScriptedReply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QMap<QString, QString> headers;
  int delayMs = 0;     // wait before answering
  bool stall = false;  // never answer (until the stand-in stops)
  // Streamed reply: the body is sent in chunks, this long apart.
  int chunkIntervalMs = 0;
  // A file body (below): sent with chunked transfer encoding, announcing no
  // length; the pieces of a file body are at most `chunkBytes` long (each
  // one `chunkIntervalMs` after the one before it).
  bool chunked = false;
  qint64 chunkBytes = 256 * 1024;
  // A file body stops after this many bytes and the connection stays open,
  // silent, until the stand-in stops (-1: never).
  qint64 stallAfter = -1;
  // A body read from a file on disk in pieces, never whole in memory: the
  // bytes from `bodyFileOffset`, `bodyFileLength` of them (-1: to the end).
  QString bodyFile;
  qint64 bodyFileOffset = 0;
  qint64 bodyFileLength = -1;
  // A truncated body: the full length is announced, only this many bytes
  // are sent, then the connection is closed (-1: the whole body).
  qint64 truncateAfter = -1;
  // A made-up body of this many bytes ('x'), written a piece at a time and
  // never whole in memory (-1: none). With `generatedChunked` it goes out
  // chunked, without a length; else its length is announced first.
  qint64 generatedBytes = -1;
  bool generatedChunked = false;
  static ScriptedReply json(const QByteArray& body, int status = 200) {
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
  }
};

// TLS material for an HTTPS stand-in (PEM files).
struct TlsFiles {
  QString certificate;
  QString privateKey;
};

// Reads a request body in pieces: calls `sink` for each piece until the body
// ends; false when the client went away or `sink` refused a piece.
using BodyReader = std::function<bool(const std::function<bool(const char*, size_t)>& sink)>;

// A scriptable HTTP(S) server on 127.0.0.1 with a port the system picks (or
// a fixed one). It records every request and answers from its routes, else
// from the fallback (404 by default). It stops when destroyed.
// A JSON or text body under 256 KiB is compressed when the client accepts
// it (brotli before gzip); larger bodies always go out as they are.
class HttpStandIn {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
  // A handler that reads the request body itself (RecordedRequest::body
  // stays empty), so that large uploads never sit in memory.
  using StreamHandler = std::function<ScriptedReply(const RecordedRequest&, const BodyReader&)>;

  struct Options {
    const TlsFiles* tls = nullptr;
    int port = 0;  // 0: the system picks one
    // Lets routeStreaming() handlers read POST, PUT, PATCH and DELETE
    // bodies. (Other routes of such a server still get the whole body, but
    // multipart/form-data bodies are then not supported.)
    bool streamedBodies = false;
  };

  explicit HttpStandIn(const TlsFiles* tls = nullptr);
  explicit HttpStandIn(const Options& options);
  ~HttpStandIn();
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  bool isRunning() const;
  int port() const;
  QString origin() const;  // "http://127.0.0.1:<port>" (https with TLS)

  // `path` is matched whole; a path ending in "*" matches as a prefix.
  void route(const QString& method, const QString& path, Handler handler);
  void script(const QString& method, const QString& path, const ScriptedReply& reply);
  void setFallback(Handler handler);
  // Only on a server made with Options::streamedBodies; matched like route().
  void routeStreaming(const QString& method, const QString& path, StreamHandler handler);

  QList<RecordedRequest> requests() const;
  // Body bytes the server has written so far, over every reply.
  qint64 bytesSent() const;
  void clearRequests();
  // Runs the Qt event loop until `count` requests arrived or the time is up.
  bool waitForRequests(int count, int timeoutMs = 5000) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexo::test
