#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "services/api/http_failure.h"

class QHttpMultiPart;
class QIODevice;

namespace vexo {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How long a request may take. The three phase limits are limits on silence:
// each one starts again whenever the request shows progress (the connection
// starts, a piece of the body goes out, the reply's headers or a piece of its
// body come in), so a slow transfer that keeps moving never runs out.
//   connect  until the request starts going out;
//   send     until the request body is all out;
//   receive  before the reply's first byte, and between two of its pieces.
// `totalMs` bounds the whole exchange whatever its progress; it suits short
// exchanges that a person waits on (a sign-in, a listing). 0 means no limit.
struct HttpDeadline {
  int connectMs = 0;
  int sendMs = 0;
  int receiveMs = 0;
  int totalMs = 0;

  // The same limit on silence in every phase.
  static HttpDeadline idle(int ms) { return {ms, ms, ms, 0}; }
  // One limit on the whole exchange.
  static HttpDeadline whole(int ms) { return {0, 0, 0, ms}; }
};

// Ends a request that is on its way (or keeps one from starting): the request
// fails with HttpFailure::Kind::cancel. Copies share one state; cancelling is
// final and may happen from anywhere on the UI thread.
class HttpCancel {
 public:
  HttpCancel();
  void cancel();
  bool isCancelled() const;
  // Runs `action` once when cancelled (at once when it already is); the
  // returned id forgets it again.
  int onCancel(std::function<void()> action) const;
  void forget(int id) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Lets the taker of a body that a sink receives hold it back while it
// catches up (a writer on a thread of its own): while held, no piece reaches
// the sink and the limits on silence wait; what arrives meanwhile stays with
// the network layer, which stops reading from the peer once its buffer is
// full. The last of a body that has ended reaches the sink all the same.
// Copies share one state; only on the request's thread.
class HttpHold {
 public:
  HttpHold();
  void hold();
  void release();
  bool isHeld() const;
  // The request's own watcher (at most one): told of each change.
  void watch(std::function<void(bool held)> watcher) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One HTTP request of any client of the app.
struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  // The body: bytes, or streamed from a device (opened for reading; the
  // caller keeps it alive until the request ends; its size is announced), or
  // a multipart body (the same). At most one of them.
  QByteArray body;
  QIODevice* bodyDevice = nullptr;
  QHttpMultiPart* multipart = nullptr;

  HttpDeadline deadline = HttpDeadline::idle(60000);

  // Redirects: never followed to another origin (scheme, host and port), so
  // never from https down to clear text. With `followRedirects` one within
  // the origin is followed; otherwise, and for any other redirect, the
  // redirect reply itself is the answer (its status and body).
  bool followRedirects = false;

  // The most a reply body may hold: 0 for the setting "max_reply_bytes"
  // (64 MiB by default), -1 for no limit. A longer reply is cut off as soon as
  // its announced or received length passes the limit and fails as tooLarge.
  // Announced or not (chunked), no more than a few MiB of a reply are ever
  // taken in ahead of what the limit has checked.
  qint64 maxReplyBytes = 0;
  // Takes the body of a 200-299 reply piece by piece instead of collecting it
  // (no size limit then; the sink decides); false stops the transfer, which
  // fails as writeFailed. Other replies are collected as usual.
  std::function<bool(const QByteArray&)> sink;
  // Holds the body back from the sink (see HttpHold).
  HttpHold hold;
  // Called when the reply's head has arrived (its status and the length it
  // announces, if any), before any of its body reaches the sink.
  std::function<void(int status, std::optional<qint64> announcedLength)> onHead;
  // Progress of the body going out and of the reply coming in.
  std::function<void(qint64 done, qint64 total)> uploadProgress;
  std::function<void(qint64 done, qint64 total)> downloadProgress;

  // Receives the reply on the request thread (the one streamed bodies go out
  // from) rather than on the caller's: Qt hands every piece of a reply to
  // the thread of its network manager, so a long reply (a whole list) would
  // cost the caller's thread a turn a piece and the copy of the whole body.
  // Its body then reaches the caller in one piece with the ending. Taken
  // only with the app's shared manager (no `manager` given), no sink and no
  // streamed body; the callbacks still run on the caller's thread, and the
  // request still ends as a cancellation when the shared manager goes.
  bool receiveOffThread = false;

  // When not empty, the request carries a secret (a token, a password): it
  // goes over https, or in clear text only to this machine, else it fails as
  // insecure before anything is sent; the failure names this setting.
  QString secretSetting;

  // The manager to send through; none: the app's shared trusted manager. A
  // given manager that is gone fails the request as cancelled.
  std::optional<QPointer<QNetworkAccessManager>> manager;
  // When `owner` is destroyed while the request is on its way, the request
  // is cancelled (it still ends, as a cancellation).
  QPointer<QObject> owner;
  HttpCancel cancel;

  void addHeader(const QByteArray& name, const QByteArray& value) {
    headers.append(qMakePair(name, value));
  }
};

// The answer to a request: whatever status it has; the client decides which
// statuses it accepts.
struct HttpReply {
  int status = 0;
  QString reason;
  HttpHeaders headers;
  // The collected body (empty when a sink took it).
  QByteArray body;
  // Body bytes of a 200-299 reply that reached the caller (collected or
  // given to the sink), and the length the reply announced, if it did.
  qint64 bodyBytes = 0;
  std::optional<qint64> announcedLength;

  bool isSuccess() const { return status >= 200 && status <= 299; }
  QByteArray header(const QByteArray& name) const;
};

namespace http {

constexpr qint64 kDefaultMaxReplyBytes = 64 * 1024 * 1024;
// The most of a refusal's body kept when the request streams or has no size
// limit (it only explains the refusal).
constexpr qint64 kRefusalBodyBytes = 64 * 1024;

// The size limit from the setting "max_reply_bytes".
qint64 maxReplyBytes();

// Tests and measurements only: sees every request of the process that goes
// out. `onStart` runs as a request goes out and `onEnd` once it has ended (a
// reply, a failure or a cancellation), as its outcome is handed over, both
// on the caller's thread, with whether it is received off the caller's
// thread (HttpRequest::receiveOffThread: through the request thread's own
// manager, not the one the caller would have used); `onHead` when a reply's
// head (status and headers) has arrived, on the thread that receives it.
// Empty functions: nothing is called.
struct Watch {
  std::function<void(const QUrl& url, bool offThread)> onStart;
  std::function<void(const QUrl& url)> onHead;
  std::function<void(const QUrl& url, bool offThread)> onEnd;
};
void setWatch(Watch watch);

// Sends `request` and gives its answer once the exchange has ended. Throws
// HttpFailure when no answer came: refused before sending (insecure), a time-
// out of one of the limits, too large, cancelled (explicitly, by its owner
// going, or by its manager going), a TLS or connection failure, a sink that
// refused a piece, or a 200-299 status that arrived over a broken transfer.
// Every request ends: the task finishes even when the manager is destroyed
// with the request on its way.
QCoro::Task<HttpReply> send(HttpRequest request);

}  // namespace http
}  // namespace vexo
