#include "services/api/network_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <memory>

#include "services/api/http_log.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "utils/app_settings.h"
#include "utils/log.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo {
namespace {

// Watches one reply for the three limits with one timer that every sign of
// progress re-arms: connecting (until the request starts going out), sending
// (until it is all out; re-armed by upload progress) and receiving (re-armed by
// the reply's headers and by every piece of its body). When the timer runs out
// the reply is aborted and the phase it was in names the failure. It also
// aborts the reply as soon as its announced or received length passes the
// size limit, before the rest is read.
class TransferWatch : public QObject {
 public:
  enum class Phase { connect, send, receive };

  TransferWatch(QNetworkReply* reply, const NetworkClient::Timeouts& limits, qint64 maxBytes)
      : QObject(reply), reply_(reply), limits_(limits), maxBytes_(maxBytes) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { expire(); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
      if (phase_ == Phase::connect) arm();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64, qint64) {
      if (phase_ != Phase::receive) enter(Phase::send);
    });
    QObject::connect(reply, &QNetworkReply::requestSent, this, [this] { enter(Phase::receive); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      enter(Phase::receive);
      const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid()) checkSize(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this] {
      enter(Phase::receive);
      checkSize(reply_->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, this,
                     [this](qint64 received, qint64) {
                       enter(Phase::receive);
                       checkSize(received);
                     });
    QObject::connect(reply, &QNetworkReply::finished, this, [this] { timer_.stop(); });
    arm();
  }

  // The limit that ran out, if one did.
  std::optional<HttpFailure::Kind> expired() const { return expired_; }
  qint64 maxBytes() const { return maxBytes_; }
  int limitMs(Phase phase) const {
    switch (phase) {
      case Phase::connect:
        return limits_.connectMs;
      case Phase::send:
        return limits_.sendMs;
      case Phase::receive:
        return limits_.receiveMs;
    }
    return limits_.receiveMs;
  }
  int expiredLimitMs() const { return limitMs(expiredPhase_); }

 private:
  void enter(Phase phase) {
    phase_ = phase;
    arm();
  }
  void arm() {
    if (!expired_) timer_.start(limitMs(phase_));
  }
  void checkSize(qint64 bytes) {
    if (bytes <= maxBytes_ || expired_) return;
    expired_ = HttpFailure::Kind::tooLarge;
    timer_.stop();
    reply_->abort();  // nothing more is read
  }
  void expire() {
    expiredPhase_ = phase_;
    expired_ = phase_ == Phase::connect ? HttpFailure::Kind::connectionTimeout
               : phase_ == Phase::send  ? HttpFailure::Kind::sendTimeout
                                        : HttpFailure::Kind::receiveTimeout;
    // Aborted from the event loop, not from inside the timer's own signal.
    QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QNetworkReply* reply_;
  NetworkClient::Timeouts limits_;
  qint64 maxBytes_;
  QTimer timer_;
  Phase phase_ = Phase::connect;
  Phase expiredPhase_ = Phase::connect;
  std::optional<HttpFailure::Kind> expired_;
};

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

// `limit`: the limit that ran out (milliseconds, or bytes for tooLarge).
QString describe(HttpFailure::Kind kind, const QNetworkReply& reply, qint64 limitMs) {
  switch (kind) {
    case HttpFailure::Kind::connectionTimeout:
      return QStringLiteral("Connecting timed out after %1 ms").arg(limitMs);
    case HttpFailure::Kind::sendTimeout:
      return QStringLiteral("Sending the request timed out after %1 ms").arg(limitMs);
    case HttpFailure::Kind::receiveTimeout:
      return QStringLiteral("Nothing received for %1 ms").arg(limitMs);
    case HttpFailure::Kind::badCertificate:
      return QStringLiteral("TLS handshake failed: ") + reply.errorString();
    case HttpFailure::Kind::connectionError:
      return QStringLiteral("Connection failed: ") + reply.errorString();
    case HttpFailure::Kind::cancel:
      return QStringLiteral("The request was cancelled");
    case HttpFailure::Kind::tooLarge:
      return QStringLiteral("The reply is larger than the limit of %1 bytes").arg(limitMs);
    case HttpFailure::Kind::badResponse:
    case HttpFailure::Kind::unknown:
      break;
  }
  return reply.errorString();
}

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

// The forced logout runs on by itself; nobody waits for it.
QCoro::Task<void> runForcedLogout() {
  try {
    co_await AuthSession::handleUnauthorized();
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][session] forced logout failed: ") + describeFailure(e));
  }
}

// The unauthorised stage: the token goes while it is still the one the refused
// request carried (a late refusal must not wipe the token of a newer sign-in),
// then the forced logout starts.
QCoro::Task<void> onUnauthorized(std::optional<QString> carriedToken) {
  // A refusal of a token that a newer sign-in has already replaced says
  // nothing about the session now in force: it keeps its token and its screen.
  const std::optional<QString>& current = TokenStore::instance().token();
  if (current && !current->isEmpty() && current != carriedToken) co_return;
  try {
    co_await TokenStore::instance().clearIfCurrent(carriedToken);
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][session] stored token not removed: ") + describeFailure(e));
  }
  runForcedLogout();
}

}  // namespace

NetworkClient::NetworkClient(QString baseUrl, QNetworkAccessManager* manager)
    : baseUrl_(std::move(baseUrl)), sharedManager_(manager == nullptr), manager_(manager) {}

NetworkClient::~NetworkClient() = default;

QNetworkAccessManager* NetworkClient::networkAccessManager() const {
  return sharedManager_ ? appNetworkManager() : manager_.data();
}

qint64 NetworkClient::maxReplyBytes() {
  bool ok = false;
  const qint64 bytes =
      AppSettings::instance().value(QStringLiteral("max_reply_bytes")).trimmed().toLongLong(&ok);
  return ok && bytes > 0 ? bytes : kDefaultMaxReplyBytes;
}

QString NetworkClient::joinUrl(const QString& baseUrl, const QString& path) {
  const QString url = baseUrl + path;
  const qsizetype scheme = url.indexOf(QStringLiteral("://"));
  qsizetype i = scheme >= 0 ? scheme + 3 : 0;
  QString out = url.left(i);
  out.reserve(url.size());
  bool lastSlash = false;
  for (; i < url.size(); ++i) {
    const QChar c = url[i];
    if (c == QLatin1Char('/')) {
      if (lastSlash) continue;
      lastSlash = true;
    } else {
      lastSlash = false;
    }
    out.append(c);
  }
  return out;
}

std::optional<QByteArray> NetworkClient::_serializeBody(const std::optional<RequestBody>& body) {
  if (!body) return std::nullopt;
  return json::write(body->json);
}

QCoro::Task<Result<HttpResponse>> NetworkClient::call(AuthEndpoint endpoint) {
  const QString url = joinUrl(baseUrl_, endpoint.path);
  const QByteArray verb = httpVerb(endpoint.method);
  // The token the request carries, as it was when the request was issued.
  const std::optional<QString> carriedToken = TokenStore::instance().token();

  std::optional<HttpFailure> failure;
  HttpResponse response;
  QPointer<QNetworkReply> reply;
  QNetworkAccessManager* manager = networkAccessManager();
  // The token goes over https, or in clear text only to this machine.
  const QString insecure =
      secure_origin::problem(QUrl(baseUrl_), QStringLiteral("backend_base_url"));
  if (!insecure.isEmpty()) {
    failure.emplace(HttpFailure::Kind::unknown, insecure, verb, url);
  } else if (!manager) {
    failure.emplace(HttpFailure::Kind::cancel,
                    QStringLiteral("The request was cancelled: its network manager is gone"), verb,
                    url);
  } else
    try {
      QNetworkRequest request{QUrl(url)};
      request.setRawHeader("Content-Type", "application/json");
      for (auto it = endpoint.headers.cbegin(); it != endpoint.headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
      if (carriedToken && !carriedToken->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + carriedToken->toUtf8());
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::ManualRedirectPolicy);
      request.setTransferTimeout(0);  // the three limits below stand in its place

      http_log::RequestInfo info;
      info.method = verb;
      info.url = url;
      for (const QByteArray& name : request.rawHeaderList())
        info.headers.append({name, request.rawHeader(name)});
      info.connectTimeoutMs = timeouts_.connectMs;
      info.sendTimeoutMs = timeouts_.sendMs;
      info.receiveTimeoutMs = timeouts_.receiveMs;
      http_log::request(info);

      const QByteArray body = _serializeBody(endpoint.body).value_or(QByteArray());
      switch (endpoint.method) {
        case Method::post:
          reply = manager->post(request, body);
          break;
        case Method::put:
          reply = manager->put(request, body);
          break;
        case Method::delete_:
          // deleteResource() sends no body; the backend reads the record from it.
          reply = manager->sendCustomRequest(request, verb, body);
          break;
      }
    } catch (const std::exception& e) {
      failure.emplace(HttpFailure::Kind::unknown, describeFailure(e), verb, url);
    }

  const bool issued = reply;
  QPointer<TransferWatch> watch;
  if (issued) {
    watch = new TransferWatch(reply, timeouts_, maxReplyBytes());
    co_await ReplyEnd(reply);
  }
  if (failure) {
    // Refused before it went out.
  } else if (!issued) {
    failure.emplace(HttpFailure::Kind::unknown, QStringLiteral("The request was not issued"), verb,
                    url);
  } else if (!reply) {
    // The reply went with its manager before it finished.
    failure.emplace(HttpFailure::Kind::cancel,
                    QStringLiteral("The request was cancelled: its network manager went away"),
                    verb, url);
  } else {
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const auto headers = reply->rawHeaderPairs();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (watch && watch->expired()) {
      const HttpFailure::Kind kind = *watch->expired();
      const qint64 limit =
          kind == HttpFailure::Kind::tooLarge ? watch->maxBytes() : watch->expiredLimitMs();
      failure.emplace(kind, describe(kind, *reply, limit), verb, url);
    } else if (status && (*status < 200 || *status > 299)) {
      const QString reason =
          reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      QString message = QStringLiteral("The server answered HTTP %1").arg(*status);
      if (!reason.isEmpty()) message += QStringLiteral(" (") + reason + QLatin1Char(')');
      failure.emplace(HttpFailure::Kind::badResponse, message, verb, url, status, body, headers);
    } else if (reply->error() != QNetworkReply::NoError || !status) {
      const HttpFailure::Kind kind = classify(reply->error());
      failure.emplace(kind, describe(kind, *reply, 0), verb, url);
    } else {
      response.statusCode = *status;
      response.headers = headers;
      response.body = body;
    }
    reply->deleteLater();
  }

  if (failure) {
    if (failure->statusCode() == 401) co_await onUnauthorized(carriedToken);
    http_log::failure(*failure);
    Result<HttpResponse> error(Error(std::move(*failure)));
    co_return error;
  }
  http_log::response(verb, url, response.statusCode, response.headers, response.body);
  Success<HttpResponse> success{std::move(response)};
  Result<HttpResponse> result(std::move(success));
  co_return result;
}

}  // namespace vexo
