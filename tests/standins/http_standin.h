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
  QString path;   // without the query
  QString query;  // raw, without "?"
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

// A scriptable HTTP(S) server on 127.0.0.1 with a port the system picks. It
// records every request and answers from its routes, else from the fallback
// (404 by default). It stops when destroyed.
class HttpStandIn {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  explicit HttpStandIn(const TlsFiles* tls = nullptr);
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

  QList<RecordedRequest> requests() const;
  void clearRequests();
  // Runs the Qt event loop until `count` requests arrived or the time is up.
  bool waitForRequests(int count, int timeoutMs = 5000) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexo::test
