#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vexo::test {

// A stand-in for the AI service on 127.0.0.1: speech to text
// (POST <prefix>/v1/audio/transcriptions, multipart/form-data) and text
// responses (POST <prefix>/v1/responses, JSON). Every request must carry
// "Authorization: Bearer <key>" (else 401). It records what it received and
// answers from a script: a text reply, a status and body, a slow reply, or
// silence until it stops. Large uploads are never kept whole: a file part
// keeps its first `keepFileBytes` bytes, its size and a SHA-256.
class AiStandIn {
 public:
  struct Options {
    int port = 0;    // 0: the system picks one
    QString prefix;  // the origin's path, e.g. "/openai" ("" for none)
    QString apiKey = QStringLiteral("test-ai-key");
    qint64 keepFileBytes = 1024 * 1024;
  };

  // One part of a multipart request, as the server parsed its headers.
  struct Part {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray content;  // whole, or the first keepFileBytes of a file part
    qint64 size = 0;
    QByteArray sha256;
  };
  struct Request {
    QString path;
    QMap<QString, QString> headers;  // names in lower case
    QList<Part> parts;               // transcriptions
    QByteArray body;                 // text responses
    QString header(const QString& name) const { return headers.value(name.toLower()); }
  };

  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8";
    int delayMs = 0;      // wait before answering
    bool silent = false;  // never answer (until the stand-in stops)
    static Reply text(const QByteArray& body, int status = 200) {
      Reply r;
      r.status = status;
      r.body = body;
      return r;
    }
    static Reply json(const QByteArray& body, int status = 200) {
      Reply r = text(body, status);
      r.contentType = "application/json";
      return r;
    }
  };

  // The demo's answers: a dictated clinical note and its summary.
  static QByteArray demoTranscript();
  static QByteArray demoSummary();
  // {"output": [{"content": [{"type": "output_text", "text": ...}]}]}
  static QByteArray responseWithText(const QByteArray& text);

  AiStandIn();
  explicit AiStandIn(const Options& options);
  ~AiStandIn();
  AiStandIn(const AiStandIn&) = delete;
  AiStandIn& operator=(const AiStandIn&) = delete;

  bool isRunning() const;
  int port() const;
  QString origin() const;  // "http://127.0.0.1:<port>" and the prefix

  // The answer to every later request of that kind; `once` answers only the
  // next one (queued answers go first, in order).
  void setTranscriptionReply(const Reply& reply);
  void setSummaryReply(const Reply& reply);
  void queueTranscriptionReply(const Reply& reply);
  void queueSummaryReply(const Reply& reply);
  // Decides a transcription's answer before the script does (nothing: the
  // script answers). Runs on the server's thread and may block it.
  using Handler = std::function<std::optional<Reply>(const Request&)>;
  void setTranscriptionHandler(Handler handler);

  QList<Request> transcriptions() const;
  QList<Request> summaries() const;
  // Requests of any path, refused ones included.
  int requestCount() const;
  int refusedCount() const;  // answered 401

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexo::test
