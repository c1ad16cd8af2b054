#include "services/api/http_request.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <map>
#include <mutex>
#include <utility>

#include "utils/app_settings.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo {

struct HttpCancel::State {
  bool cancelled = false;
  int nextId = 0;
  std::map<int, std::function<void()>> actions;
};

HttpCancel::HttpCancel() : state_(std::make_shared<State>()) {}

void HttpCancel::cancel() {
  if (state_->cancelled) return;
  state_->cancelled = true;
  // An action may forget others (its request ends): take them out first.
  auto actions = std::move(state_->actions);
  state_->actions.clear();
  for (auto& [id, action] : actions) action();
}

bool HttpCancel::isCancelled() const { return state_->cancelled; }

int HttpCancel::onCancel(std::function<void()> action) const {
  if (state_->cancelled) {
    action();
    return -1;
  }
  const int id = state_->nextId++;
  state_->actions.emplace(id, std::move(action));
  return id;
}

void HttpCancel::forget(int id) const { state_->actions.erase(id); }

struct HttpHold::State {
  bool held = false;
  std::function<void(bool)> watcher;
};

HttpHold::HttpHold() : state_(std::make_shared<State>()) {}

void HttpHold::hold() {
  if (state_->held) return;
  state_->held = true;
  if (state_->watcher) state_->watcher(true);
}

void HttpHold::release() {
  if (!state_->held) return;
  state_->held = false;
  if (auto watcher = state_->watcher) watcher(false);
}

bool HttpHold::isHeld() const { return state_->held; }

void HttpHold::watch(std::function<void(bool)> watcher) const {
  state_->watcher = std::move(watcher);
}

QByteArray HttpReply::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

namespace http {
namespace {

// Largest piece of a reply body taken at once, and the most of a reply Qt
// keeps buffered ahead of what has been read: without that bound its network
// thread takes in a fast reply whole, however far past the size limit.
constexpr qint64 kPiece = 256 * 1024;
constexpr qint64 kReadBuffer = 4 * 1024 * 1024;
// A body is reserved at its announced length up to this much; a longer one
// grows as it arrives.
constexpr qint64 kReserveAtMost = 64 * 1024 * 1024;

HttpFailure::Kind classify(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
      return HttpFailure::Kind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return HttpFailure::Kind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
      return HttpFailure::Kind::badCertificate;
    case QNetworkReply::OperationCanceledError:
      return HttpFailure::Kind::cancel;
    default:
      return HttpFailure::Kind::unknown;
  }
}

QString describe(HttpFailure::Kind kind, const QNetworkReply& reply) {
  switch (kind) {
    case HttpFailure::Kind::badCertificate:
      return QStringLiteral("TLS handshake failed: ") + reply.errorString();
    case HttpFailure::Kind::connectionError:
      return QStringLiteral("Connection failed: ") + reply.errorString();
    case HttpFailure::Kind::cancel:
      return QStringLiteral("The request was cancelled");
    default:
      return reply.errorString();
  }
}

// Why the request stopped before its end, when it was stopped.
enum class Stop { none, timeout, tooLarge, sinkRefused, cancelled };

std::mutex& watchMutex() {
  static std::mutex mutex;
  return mutex;
}
Watch& watchSlot() {
  static Watch watch;
  return watch;
}
// A copy: the watch may be replaced meanwhile, from another thread.
Watch currentWatch() {
  const std::lock_guard<std::mutex> lock(watchMutex());
  return watchSlot();
}

// Tells the watch that a request went out (started()) and, when it goes, that
// it has ended: on the caller's thread, as the outcome is handed over.
class WatchedRequest {
 public:
  WatchedRequest(QUrl url, bool offThread) : url_(std::move(url)), offThread_(offThread) {}
  ~WatchedRequest() {
    if (!armed_) return;
    if (const Watch watch = currentWatch(); watch.onEnd) watch.onEnd(url_, offThread_);
  }
  WatchedRequest(const WatchedRequest&) = delete;
  WatchedRequest& operator=(const WatchedRequest&) = delete;
  void started() {
    armed_ = true;
    if (const Watch watch = currentWatch(); watch.onStart) watch.onStart(url_, offThread_);
  }

 private:
  QUrl url_;
  bool offThread_;
  bool armed_ = false;
};

// Watches one reply: the limits (one timer on silence that every sign of
// progress re-arms, in the phase the request is in, and one on the whole
// exchange), the size limit, the sink, cancellation and the owner. It reads
// the body as it arrives. Every stop aborts the reply from the event loop,
// never from inside one of the reply's own signals.
class Transfer : public QObject {
 public:
  enum class Phase { connect, send, receive };

  Transfer(QNetworkReply* reply, HttpRequest& request, qint64 maxBytes)
      : QObject(reply),
        reply_(reply),
        deadline_(request.deadline),
        maxBytes_(maxBytes),
        sink_(std::move(request.sink)),
        onHead_(std::move(request.onHead)),
        uploadProgress_(std::move(request.uploadProgress)),
        downloadProgress_(std::move(request.downloadProgress)),
        cancel_(request.cancel),
        hold_(request.hold) {
    if (!request.body.isEmpty())
      sendingBytes_ = request.body.size();
    else if (request.bodyDevice && !request.bodyDevice->isSequential())
      sendingBytes_ = request.bodyDevice->size() - request.bodyDevice->pos();
    idle_.setSingleShot(true);
    idle_.setTimerType(Qt::PreciseTimer);
    total_.setSingleShot(true);
    total_.setTimerType(Qt::PreciseTimer);
    connect(&idle_, &QTimer::timeout, this, [this] { stop(Stop::timeout, false); });
    connect(&total_, &QTimer::timeout, this, [this] { stop(Stop::timeout, true); });
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
      if (phase_ == Phase::connect) arm();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 done, qint64 total) {
      if (phase_ != Phase::receive) enter(Phase::send);
      uploadSent_ = std::max(uploadSent_, done);
      if (total > 0) uploadTotal_ = total;
      if (uploadProgress_) uploadProgress_(done, total);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::receive); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      enter(Phase::receive);
      if (const Watch watch = currentWatch(); watch.onHead) watch.onHead(reply_->url());
      const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && capped()) checkSize(length.toLongLong());
      // The announced body in one block, not grown (and copied) piece by
      // piece; an announcement past the cap has stopped the reply.
      if (length.isValid() && stop_ == Stop::none && success() && !sink_)
        body_.reserve(std::min(length.toLongLong(), kReserveAtMost));
      if (onHead_) {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        onHead_(status.isValid() ? status.toInt() : 0,
                length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt);
      }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
      enter(Phase::receive);
      read();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
      enter(Phase::receive);
      if (downloadProgress_) downloadProgress_(done, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
      idle_.stop();
      total_.stop();
      // Qt can hand the answer over before its last report of the body
      // going out (the socket's notice that it wrote the last piece comes
      // after the answer has been read): an accepted request sent its body
      // whole, and its caller hears so before the ending.
      const qint64 whole = uploadTotal_ > 0 ? uploadTotal_ : sendingBytes_;
      if (uploadProgress_ && success() && whole > 0 && uploadSent_ < whole)
        uploadProgress_(whole, whole);
    });
    reply->setReadBufferSize(kReadBuffer);
    cancelId_ = cancel_.onCancel([this] { stop(Stop::cancelled, false); });
    // Held, the silence is the taker's own; released, the body flows on.
    hold_.watch([this](bool held) {
      if (held) {
        idle_.stop();
        return;
      }
      arm();
      QMetaObject::invokeMethod(
          this, [this] { read(); }, Qt::QueuedConnection);
    });
    if (QObject* owner = request.owner.data())
      connect(owner, &QObject::destroyed, this, [this] { stop(Stop::cancelled, false); });
    if (deadline_.totalMs > 0) total_.start(deadline_.totalMs);
    arm();
  }
  // The reply goes with it (its child): only the calls from elsewhere are
  // let go of.
  ~Transfer() override {
    cancel_.forget(cancelId_);
    hold_.watch({});
  }

  // Once the caller has the outcome, nothing of its reaches it any more:
  // the reply's late signals (a head that Qt delivers after an abort) and
  // the hold's and cancel's calls meet no callback of a caller that is gone.
  void detach() {
    if (detached_) return;
    detached_ = true;
    disconnect(reply_, nullptr, this, nullptr);
    idle_.stop();
    total_.stop();
    cancel_.forget(cancelId_);
    hold_.watch({});
    sink_ = {};
    onHead_ = {};
    uploadProgress_ = {};
    downloadProgress_ = {};
  }

  // Reads what has arrived, as far as the sink's taker lets it; once more
  // at the end, all of it.
  void read(bool toTheEnd = false) {
    if (detached_ || !reply_->isOpen() || stop_ != Stop::none) return;
    while (reply_->bytesAvailable() > 0 && stop_ == Stop::none &&
           (toTheEnd || !sink_ || !hold_.isHeld())) {
      // No more than has arrived: a read of a whole piece would allocate
      // the piece's size for every small reply.
      const qint64 size = std::min(kPiece, reply_->bytesAvailable());
      if (success() && !sink_) {
        // Straight into the body, without a piece in between.
        const qsizetype had = body_.size();
        body_.resize(had + size);
        const qint64 got = reply_->read(body_.data() + had, size);
        body_.resize(had + std::max<qint64>(got, 0));
        if (got <= 0) break;
        bodyBytes_ += got;
        if (capped()) checkSize(body_.size());
        continue;
      }
      const QByteArray piece = reply_->read(size);
      if (piece.isEmpty()) break;
      if (success()) {
        bodyBytes_ += piece.size();
        if (!sink_(piece)) stop(Stop::sinkRefused, false);
      } else if (capped()) {
        body_.append(piece);
        checkSize(body_.size());
      } else if (body_.size() < kRefusalBodyBytes) {
        // Only what explains the refusal is kept; the rest is read and dropped.
        body_.append(piece.left(kRefusalBodyBytes - body_.size()));
      }
    }
  }

  Stop stopped() const { return stop_; }
  QByteArray takeBody() { return std::move(body_); }
  qint64 bodyBytes() const { return bodyBytes_; }
  qint64 maxBytes() const { return maxBytes_; }

  HttpFailure::Kind timeoutKind() const {
    return phase_ == Phase::connect ? HttpFailure::Kind::connectionTimeout
           : phase_ == Phase::send  ? HttpFailure::Kind::sendTimeout
                                    : HttpFailure::Kind::receiveTimeout;
  }
  QString timeoutText() const {
    if (totalExpired_)
      return QStringLiteral("The request did not end within %1 ms").arg(deadline_.totalMs);
    const int ms = limitMs(phase_);
    switch (phase_) {
      case Phase::connect:
        return QStringLiteral("Connecting timed out after %1 ms").arg(ms);
      case Phase::send:
        return QStringLiteral("Sending the request timed out after %1 ms").arg(ms);
      case Phase::receive:
        break;
    }
    return QStringLiteral("Nothing received for %1 ms").arg(ms);
  }

 private:
  bool success() const {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
  }
  // Whether the size limit applies to the body now arriving: not to a body a
  // sink takes, nor when the request has none.
  bool capped() const { return maxBytes_ >= 0 && !(sink_ && success()); }
  int limitMs(Phase phase) const {
    switch (phase) {
      case Phase::connect:
        return deadline_.connectMs;
      case Phase::send:
        return deadline_.sendMs;
      case Phase::receive:
        break;
    }
    return deadline_.receiveMs;
  }
  void enter(Phase phase) {
    phase_ = phase;
    arm();
  }
  void arm() {
    if (stop_ != Stop::none || (sink_ && hold_.isHeld())) return;
    const int ms = limitMs(phase_);
    if (ms > 0)
      idle_.start(ms);
    else
      idle_.stop();
  }
  void checkSize(qint64 bytes) {
    if (bytes > maxBytes_) stop(Stop::tooLarge, false);
  }
  void stop(Stop why, bool total) {
    if (detached_ || stop_ != Stop::none || reply_->isFinished()) return;
    stop_ = why;
    totalExpired_ = total;
    idle_.stop();
    total_.stop();
    QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QNetworkReply* reply_;
  HttpDeadline deadline_;
  qint64 maxBytes_;
  std::function<bool(const QByteArray&)> sink_;
  std::function<void(int, std::optional<qint64>)> onHead_;
  std::function<void(qint64, qint64)> uploadProgress_;
  // The body's size where it is known ahead (-1: a multipart form, a
  // sequential device), and the most of it reported sent so far.
  qint64 sendingBytes_ = -1;
  qint64 uploadSent_ = 0;
  qint64 uploadTotal_ = 0;
  std::function<void(qint64, qint64)> downloadProgress_;
  HttpCancel cancel_;
  HttpHold hold_;
  int cancelId_ = -1;
  QTimer idle_;
  QTimer total_;
  Phase phase_ = Phase::connect;
  Stop stop_ = Stop::none;
  bool totalExpired_ = false;
  bool detached_ = false;
  QByteArray body_;
  qint64 bodyBytes_ = 0;
};

// Resumes its coroutine when the reply finishes, or when it is destroyed
// before that (its manager went away and took it along), so that the caller
// is never left waiting.
class ReplyEnd {
 public:
  explicit ReplyEnd(QNetworkReply* reply) : reply_(reply) {}
  bool await_ready() const { return !reply_ || reply_->isFinished(); }
  void await_suspend(std::coroutine_handle<> waiter) {
    struct Wait {
      bool resumed = false;
      QMetaObject::Connection finished, destroyed;
    };
    auto wait = std::make_shared<Wait>();
    auto resume = [waiter, wait] {
      if (wait->resumed) return;
      wait->resumed = true;
      QObject::disconnect(wait->finished);
      QObject::disconnect(wait->destroyed);
      waiter.resume();
    };
    wait->finished = QObject::connect(reply_.data(), &QNetworkReply::finished, resume);
    wait->destroyed = QObject::connect(reply_.data(), &QObject::destroyed, resume);
  }
  void await_resume() const {}

 private:
  QPointer<QNetworkReply> reply_;
};

QNetworkReply* issue(QNetworkAccessManager& manager, const QNetworkRequest& request,
                     const HttpRequest& r) {
  const QByteArray& verb = r.method;
  if (r.multipart) {
    if (verb == "POST") return manager.post(request, r.multipart);
    if (verb == "PUT") return manager.put(request, r.multipart);
    return manager.sendCustomRequest(request, verb, r.multipart);
  }
  if (r.bodyDevice) {
    if (verb == "POST") return manager.post(request, r.bodyDevice);
    if (verb == "PUT") return manager.put(request, r.bodyDevice);
    return manager.sendCustomRequest(request, verb, r.bodyDevice);
  }
  if (verb == "GET" && r.body.isEmpty()) return manager.get(request);
  if (verb == "HEAD") return manager.head(request);
  if (verb == "DELETE" && r.body.isEmpty()) return manager.deleteResource(request);
  if (verb == "POST") return manager.post(request, r.body);
  if (verb == "PUT") return manager.put(request, r.body);
  return manager.sendCustomRequest(request, verb, r.body);
}

// What a finished exchange comes to: a failure (its kind and text), or the
// answer.
struct Ending {
  std::optional<std::pair<HttpFailure::Kind, QString>> failure;
  HttpReply answer;
};

Ending conclude(QNetworkReply& reply, Transfer& transfer) {
  Ending end;
  const auto fail = [&end](HttpFailure::Kind kind, const QString& message) {
    end.failure.emplace(kind, message);
    return end;
  };
  transfer.read(true);
  switch (transfer.stopped()) {
    case Stop::timeout:
      return fail(transfer.timeoutKind(), transfer.timeoutText());
    case Stop::tooLarge:
      return fail(HttpFailure::Kind::tooLarge,
                  QStringLiteral("The reply is larger than the limit of %1 bytes")
                      .arg(transfer.maxBytes()));
    case Stop::sinkRefused:
      return fail(HttpFailure::Kind::writeFailed,
                  QStringLiteral("The reply could not be written where it was going"));
    case Stop::cancelled:
      return fail(HttpFailure::Kind::cancel, QStringLiteral("The request was cancelled"));
    case Stop::none:
      break;
  }

  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply.error();
  HttpReply& answer = end.answer;
  answer.status = status.isValid() ? status.toInt() : 0;
  // No status, or a success that arrived over a broken transfer (a body cut
  // short, a dropped connection): no answer.
  if (!status.isValid() || (answer.isSuccess() && error != QNetworkReply::NoError)) {
    const HttpFailure::Kind kind = classify(error);
    return fail(kind, describe(kind, reply));
  }
  answer.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  answer.headers = reply.rawHeaderPairs();
  answer.body = transfer.takeBody();
  answer.bodyBytes = transfer.bodyBytes();
  const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
  if (announced.isValid()) answer.announcedLength = announced.toLongLong();
  return end;
}

// The thread that requests with a streamed body (a device, a multipart form)
// are made from. Qt's network thread asks the thread of a request for each
// piece of its body (16 KiB) and waits for the answer: made from the UI
// thread, an upload would go only as fast as the UI loop turns. Here the
// pieces come from a thread that does nothing else. Started on first use,
// stopped (its requests aborted, so that each ends) when the application
// object goes.
class BodyThread {
 public:
  static BodyThread& instance() {
    if (!current_) {
      current_ = new BodyThread;
      qAddPostRoutine([] {
        delete current_;
        current_ = nullptr;
      });
    }
    return *current_;
  }

  QThread* thread() { return &thread_; }
  // Lives in the thread: the receiver of the jobs posted to it.
  QObject* context() const { return context_; }
  // The thread's network manager, made on first use; only from the thread.
  QNetworkAccessManager& manager() {
    if (!manager_) manager_ = new TrustedNetworkAccessManager(context_);
    return *manager_;
  }

 private:
  BodyThread() {
    thread_.setObjectName(QStringLiteral("vexo-request-bodies"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
  }
  ~BodyThread() {
    // The manager aborts what is still on its way as it goes.
    QMetaObject::invokeMethod(
        context_, [this] { delete manager_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete context_;
  }

  static inline BodyThread* current_ = nullptr;
  QThread thread_;
  QObject* context_ = nullptr;
  TrustedNetworkAccessManager* manager_ = nullptr;
};

// The object a streamed body is read from: the device, or the multipart
// form (whose parts are read through it); none for a body in memory.
QObject* bodySource(const HttpRequest& request) {
  if (request.multipart) return request.multipart;
  return request.bodyDevice;
}

// Whether a request goes out from the body thread: through the app's
// manager, a streamed body whose device (or form) can live in the body
// thread while it is read (it has no parent and lives in the caller's
// thread), or a body in memory whose reply is to be received off the
// caller's thread. A request with a manager of its own, or with a sink
// (which answers each piece at once), stays on the caller's thread.
bool fromBodyThread(const HttpRequest& request) {
  if (request.manager || request.sink) return false;
  const QObject* source = bodySource(request);
  if (!source) return request.receiveOffThread;
  return !source->parent() && source->thread() == QThread::currentThread();
}

// What the caller's thread and the body thread share about one request.
struct BodyExchange {
  // Only on the caller's thread.
  std::optional<Ending> ending;
  std::coroutine_handle<> waiter;
  // The latest progress of each kind, given to the caller's thread without
  // queueing more than one delivery of each at a time.
  std::mutex mutex;
  qint64 sent[2] = {0, 0};
  qint64 received[2] = {0, 0};
  bool sentPosted = false;
  bool receivedPosted = false;
};

// Resumes the caller once the body thread has posted the ending.
class BodyEnd {
 public:
  explicit BodyEnd(std::shared_ptr<BodyExchange> exchange) : exchange_(std::move(exchange)) {}
  bool await_ready() const { return exchange_->ending.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { exchange_->waiter = waiter; }
  Ending await_resume() const { return std::move(*exchange_->ending); }

 private:
  std::shared_ptr<BodyExchange> exchange_;
};

// `shared`: the app's manager, which the request would have gone through;
// a request received off the caller's thread ends as a cancellation when it
// goes, as one sent through it would.
QCoro::Task<HttpReply> sendFromBodyThread(HttpRequest request, QNetworkRequest outgoing,
                                          qint64 maxBytes, QNetworkAccessManager* shared) {
  const QByteArray verb = request.method;
  const QString url = request.url.toString();
  WatchedRequest watched(request.url, !bodySource(request));
  // The trusted list is put in force here, on the UI thread, before the
  // body thread's manager looks for it.
  tls::ensureCaBundleInstalled();
  BodyThread& thread = BodyThread::instance();
  // Receives what the body thread hands back; it outlives every delivery,
  // as the ending is the last of them (and goes from the event loop: the
  // ending resumes this coroutine from one of its own events).
  const std::unique_ptr<QObject, void (*)(QObject*)> home(new QObject,
                                                          [](QObject* o) { o->deleteLater(); });
  QObject* const to = home.get();
  auto exchange = std::make_shared<BodyExchange>();
  // Relays that arrive after the ending (a late head, late progress) find
  // the caller gone and do nothing.
  auto open = std::make_shared<bool>(true);
  const auto closeRelays = qScopeGuard([open] { *open = false; });

  // The request as the body thread sends it: its progress callbacks hand the
  // latest figures over to this thread, its cancel and owner are relayed.
  HttpRequest there = request;
  // A body in memory goes with it and is freed there once sent: a body of
  // megabytes is never let go on the caller's thread.
  request.body = QByteArray();
  there.owner = nullptr;
  there.cancel = HttpCancel();
  HttpCancel relayed = there.cancel;
  QObject* const context = thread.context();
  const auto relayCancel = [context, relayed] {
    QMetaObject::invokeMethod(
        context, [relayed]() mutable { relayed.cancel(); }, Qt::QueuedConnection);
  };
  const int cancelId = request.cancel.onCancel(relayCancel);
  if (QObject* owner = request.owner.data())
    QObject::connect(owner, &QObject::destroyed, to, relayCancel);
  if (!bodySource(request) && shared)
    QObject::connect(shared, &QObject::destroyed, to, relayCancel);
  const auto relayProgress = [exchange, to, open](bool upload,
                                                  std::function<void(qint64, qint64)> callback) {
    return [exchange, to, open, upload, callback](qint64 done, qint64 total) {
      {
        const std::lock_guard<std::mutex> lock(exchange->mutex);
        qint64* figures = upload ? exchange->sent : exchange->received;
        figures[0] = done;
        figures[1] = total;
        bool& posted = upload ? exchange->sentPosted : exchange->receivedPosted;
        if (posted) return;
        posted = true;
      }
      QMetaObject::invokeMethod(
          to,
          [exchange, open, upload, callback] {
            if (!*open) return;
            qint64 done = 0;
            qint64 total = 0;
            {
              const std::lock_guard<std::mutex> lock(exchange->mutex);
              const qint64* figures = upload ? exchange->sent : exchange->received;
              done = figures[0];
              total = figures[1];
              (upload ? exchange->sentPosted : exchange->receivedPosted) = false;
            }
            callback(done, total);
          },
          Qt::QueuedConnection);
    };
  };
  if (request.uploadProgress) there.uploadProgress = relayProgress(true, request.uploadProgress);
  if (request.downloadProgress)
    there.downloadProgress = relayProgress(false, request.downloadProgress);
  if (request.onHead)
    there.onHead = [to, open, onHead = request.onHead](int status, std::optional<qint64> length) {
      QMetaObject::invokeMethod(
          to,
          [open, onHead, status, length] {
            if (*open) onHead(status, length);
          },
          Qt::QueuedConnection);
    };

  // The body is read where the request lives, and comes back with the
  // ending (a body in memory has nothing to move).
  QObject* const source = bodySource(request);
  QThread* const caller = QThread::currentThread();
  if (source) source->moveToThread(thread.thread());
  // The request is held by the job alone, so that it (and a body in memory)
  // is let go on the body thread.
  QMetaObject::invokeMethod(
      context,
      [&thread, job = std::make_shared<HttpRequest>(std::move(there)), outgoing, maxBytes, exchange,
       to, source, caller] {
        QNetworkReply* reply = issue(thread.manager(), outgoing, *job);
        auto* transfer = new Transfer(reply, *job, maxBytes);
        QObject::connect(reply, &QNetworkReply::finished, transfer,
                         [reply, transfer, exchange, to, source, caller] {
                           Ending end = conclude(*reply, *transfer);
                           reply->deleteLater();
                           if (source) source->moveToThread(caller);
                           QMetaObject::invokeMethod(
                               to,
                               [exchange, end = std::move(end)]() mutable {
                                 exchange->ending = std::move(end);
                                 if (auto waiter = std::exchange(exchange->waiter, {}))
                                   waiter.resume();
                               },
                               Qt::QueuedConnection);
                         });
      },
      Qt::QueuedConnection);
  watched.started();

  Ending end = co_await BodyEnd(exchange);
  request.cancel.forget(cancelId);
  if (end.failure) throw HttpFailure(end.failure->first, end.failure->second, verb, url);
  co_return std::move(end.answer);
}

}  // namespace

void setWatch(Watch watch) {
  const std::lock_guard<std::mutex> lock(watchMutex());
  watchSlot() = std::move(watch);
}

qint64 maxReplyBytes() {
  bool ok = false;
  const qint64 bytes =
      AppSettings::instance().value(QStringLiteral("max_reply_bytes")).trimmed().toLongLong(&ok);
  return ok && bytes > 0 ? bytes : kDefaultMaxReplyBytes;
}

QCoro::Task<HttpReply> send(HttpRequest request) {
  const QByteArray verb = request.method;
  const QString url = request.url.toString();
  auto failure = [&](HttpFailure::Kind kind, const QString& message) {
    return HttpFailure(kind, message, verb, url);
  };

  if (!request.secretSetting.isEmpty()) {
    const QString insecure = secure_origin::problem(request.url, request.secretSetting);
    if (!insecure.isEmpty()) throw failure(HttpFailure::Kind::insecure, insecure);
  }
  QNetworkAccessManager* manager = request.manager
                                       ? request.manager->data()
                                       : static_cast<QNetworkAccessManager*>(appNetworkManager());
  if (!manager)
    throw failure(HttpFailure::Kind::cancel,
                  QStringLiteral("The request was cancelled: its network manager is gone"));
  if (request.cancel.isCancelled())
    throw failure(HttpFailure::Kind::cancel, QStringLiteral("The request was cancelled"));
  // An encrypted request trusts the shipped list and nothing else: the list
  // is read (on a worker, the first time) before anything goes out, whatever
  // manager sends it.
  if (tls::needsCaBundle(request.url)) {
    const QPointer<QNetworkAccessManager> through(manager);
    QFuture<void> trust = tls::caBundleReady();
    if (!trust.isFinished()) co_await trust;
    tls::ensureCaBundleInstalled();
    if (!through)
      throw failure(HttpFailure::Kind::cancel,
                    QStringLiteral("The request was cancelled: its network manager is gone"));
    if (request.cancel.isCancelled())
      throw failure(HttpFailure::Kind::cancel, QStringLiteral("The request was cancelled"));
  }

  QNetworkRequest outgoing(request.url);
  for (const auto& [name, value] : request.headers) outgoing.setRawHeader(name, value);
  if (request.bodyDevice && !outgoing.header(QNetworkRequest::ContentLengthHeader).isValid())
    outgoing.setHeader(QNetworkRequest::ContentLengthHeader, request.bodyDevice->size());
  outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        request.followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                                : QNetworkRequest::ManualRedirectPolicy);
  outgoing.setTransferTimeout(0);  // the request's own limits stand in its place

  const qint64 maxBytes = request.maxReplyBytes == 0 ? maxReplyBytes() : request.maxReplyBytes;
  if (fromBodyThread(request))
    co_return co_await sendFromBodyThread(std::move(request), outgoing,
                                          maxBytes < 0 ? -1 : maxBytes, manager);
  WatchedRequest watched(request.url, false);
  QPointer<QNetworkReply> reply = issue(*manager, outgoing, request);
  watched.started();
  QPointer<Transfer> transfer = new Transfer(reply, request, maxBytes < 0 ? -1 : maxBytes);
  co_await ReplyEnd(reply);

  if (!reply)  // The reply went with its manager before it finished.
    throw failure(HttpFailure::Kind::cancel,
                  QStringLiteral("The request was cancelled: its network manager went away"));
  reply->deleteLater();
  Ending end = conclude(*reply, *transfer);
  if (transfer) transfer->detach();
  if (end.failure) throw failure(end.failure->first, end.failure->second);
  co_return std::move(end.answer);
}

}  // namespace http
}  // namespace vexo
