#include "services/api/network_client.h"

#include <QNetworkAccessManager>
#include <QUrl>
#include <vector>

#include "services/api/http_log.h"
#include "services/api/http_request.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo {
namespace {

// The forced logout runs on by itself; nobody waits for it.
QCoro::Task<void> runForcedLogout() {
  try {
    co_await AuthSession::handleUnauthorized();
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("forced logout failed: ") + describeFailure(e));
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
    log(lcApp(), QStringLiteral("stored token not removed: ") + describeFailure(e));
  }
  runForcedLogout();
}

// Whether `value` holds more than `limit` values in all: a record with a
// large table in it (a spreadsheet's columns) rather than a form's fields.
bool holdsMoreThan(const json::Value& value, qsizetype limit) {
  qsizetype seen = 0;
  std::vector<const json::Value*> pending{&value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (++seen > limit) return true;
    if (v->isArray()) {
      if (qsizetype(v->toArray().size()) > limit) return true;
      for (const json::Value& e : v->toArray()) pending.push_back(&e);
    } else if (v->isObject()) {
      for (const auto& entry : v->toObject()) pending.push_back(&entry.second);
    }
  }
  return false;
}

}  // namespace

NetworkClient::NetworkClient(QString baseUrl, QNetworkAccessManager* manager)
    : baseUrl_(std::move(baseUrl)), sharedManager_(manager == nullptr), manager_(manager) {}

NetworkClient::~NetworkClient() = default;

QNetworkAccessManager* NetworkClient::networkAccessManager() const {
  return sharedManager_ ? appNetworkManager() : manager_.data();
}

qint64 NetworkClient::maxReplyBytes() { return http::maxReplyBytes(); }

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
  // The stored token is in memory before the first request goes out. A
  // secret store that cannot be read does not stop the request: it goes
  // without a token (and the next request tries the store again).
  if (!TokenStore::instance().hydrated()) {
    try {
      co_await TokenStore::instance().hydrate();
    } catch (const std::exception& e) {
      log(lcApp(), QStringLiteral("stored token not readable: ") + describeFailure(e));
    }
  }
  // The token the request carries, as it was when the request was issued.
  const std::optional<QString> carriedToken = TokenStore::instance().token();

  HttpRequest request;
  request.method = verb;
  request.url = QUrl(url);
  request.addHeader("Content-Type", "application/json");
  for (auto it = endpoint.headers.cbegin(); it != endpoint.headers.cend(); ++it)
    request.addHeader(it.key().toUtf8(), it.value().toString().toUtf8());
  if (carriedToken && !carriedToken->isEmpty())
    request.addHeader("Authorization", "Bearer " + carriedToken->toUtf8());
  // The token goes over https, or in clear text only to this machine.
  request.secretSetting = QStringLiteral("backend_base_url");
  request.deadline = {timeouts_.connectMs, timeouts_.sendMs, timeouts_.receiveMs, 0};
  // deleteResource() sends no body; the backend reads the record from it, so
  // a DELETE goes as a custom request with its body.
  if (endpoint.body && holdsMoreThan(endpoint.body->json, 4096)) {
    // Written, and let go of, on a worker: a table of many thousand cells
    // would hold the screens for a noticeable while.
    // Named, not a temporary of the co_await expression: GCC mishandles those.
    auto write = [body = std::move(*endpoint.body)]() { return json::write(body.json); };
    endpoint.body.reset();
    request.body = co_await onWorker(std::move(write));
  } else {
    request.body = _serializeBody(endpoint.body).value_or(QByteArray());
  }
  if (!sharedManager_) request.manager = manager_;
  request.receiveOffThread = endpoint.longReply;

  // The logging stage sees the request only when it goes out.
  if (secure_origin::allowsSecrets(request.url) && (sharedManager_ || manager_)) {
    http_log::RequestInfo info;
    info.method = verb;
    info.url = url;
    info.headers = request.headers;
    info.connectTimeoutMs = timeouts_.connectMs;
    info.sendTimeoutMs = timeouts_.sendMs;
    info.receiveTimeoutMs = timeouts_.receiveMs;
    http_log::request(info);
  }

  std::optional<HttpFailure> failure;
  HttpResponse response;
  try {
    const HttpReply reply = co_await http::send(std::move(request));
    if (!reply.isSuccess()) {
      QString message = QStringLiteral("The server answered HTTP %1").arg(reply.status);
      if (!reply.reason.isEmpty())
        message += QStringLiteral(" (") + reply.reason + QLatin1Char(')');
      failure.emplace(HttpFailure::Kind::badResponse, message, verb, url, reply.status, reply.body,
                      reply.headers);
    } else {
      response.statusCode = reply.status;
      response.headers = reply.headers;
      response.body = reply.body;
    }
  } catch (const HttpFailure& e) {
    failure.emplace(e.kind(), e.message(), verb, url);
  } catch (const std::exception& e) {
    failure.emplace(HttpFailure::Kind::unknown, describeFailure(e), verb, url);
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
