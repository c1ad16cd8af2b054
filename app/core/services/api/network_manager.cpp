#include "services/api/network_manager.h"

#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>

#include "model/decoding_failure.h"
#include "services/api/auth_endpoints.h"
#include "services/api/network_client.h"
#include "utils/log.h"
#include "utils/on_worker.h"

namespace vexo {
namespace {

// Bodies from this size on are read on a worker so that the screens keep
// drawing while a long list is decoded.
constexpr qsizetype kWorkerDecodeFrom = 256 * 1024;

template <class Reply>
struct Decoded {
  std::optional<Reply> reply;
  std::exception_ptr failure;
};

// With `freeTreeElsewhere` (a long reply, read on a worker) the parsed tree,
// hundreds of thousands of small blocks, is freed by another worker once the
// reply is read: freeing it is no part of the list's way to the screen.
template <class Reply>
Decoded<Reply> decodeReply(const QByteArray& body, bool freeTreeElsewhere) {
  Decoded<Reply> out;
  try {
    json::Object tree = replyObject(body);
    out.reply.emplace(Reply::fromJson(tree));
    if (freeTreeElsewhere)
      QThreadPool::globalInstance()->start(
          [tree = std::make_shared<json::Object>(std::move(tree))]() mutable { tree.reset(); });
  } catch (...) {
    out.failure = std::current_exception();
  }
  return out;
}

template <class Reply>
QCoro::Task<Reply> decode(QByteArray body) {
  Decoded<Reply> decoded;
  if (body.size() < kWorkerDecodeFrom) {
    decoded = decodeReply<Reply>(body, false);
  } else {
    // Awaited on a line of its own, as below.
    QCoro::Task<Decoded<Reply>> onThread =
        onWorker([body] { return decodeReply<Reply>(body, true); });
    decoded = co_await std::move(onThread);
  }
  if (decoded.failure) std::rethrow_exception(decoded.failure);
  co_return std::move(*decoded.reply);
}

// One operation of the table: the endpoint with the request as its body, the
// call, and the reply decoded into `Reply`.
template <class Reply>
QCoro::Task<Result<Reply>> send(NetworkClient* client, AuthEndpoint endpoint) {
  Result<HttpResponse> result = co_await client->call(std::move(endpoint));
  if (!result.isSuccess()) {
    Result<Reply> error(result.error());
    co_return error;
  }
  // Awaited on a line of its own: GCC mishandles temporaries of a co_await
  // inside a braced initializer.
  Reply reply = co_await decode<Reply>(result.value().body);
  Success<Reply> success{std::move(reply)};
  Result<Reply> decoded(std::move(success));
  co_return decoded;
}

template <class Request>
AuthEndpoint withBody(AuthEndpoint endpoint, const char* type, const Request& request) {
  endpoint.body = RequestBody::of(type, request);
  return endpoint;
}

}  // namespace

json::Object replyObject(const QByteArray& body) {
  const json::Value value = json::parse(body);
  if (!value.isObject())
    throw DecodingFailure(QStringLiteral("The reply is not a JSON object but a ") +
                          QLatin1String(json::Value::typeName(value.type())));
  return value.toObject();
}

QCoro::Task<Result<SignUpResponse>> NetworkManager::windowsSignIn(WindowsLoginRequestBody request) {
  AuthEndpoint endpoint =
      withBody(AuthEndpoints::windowsLogIn(), "WindowsLoginRequestBody", request);
  Result<SignUpResponse> result = co_await send<SignUpResponse>(client_, std::move(endpoint));
  if (result.isSuccess()) {
    const json::Value reply(result.value().toJson());
    log(lcNetwork(),
        QStringLiteral("Sign In Response: ") + QString::fromUtf8(json::writeRedacted(reply)));
  }
  co_return result;
}

// The other operations differ only in their row of the table.
#define VEXO_OPERATION(Op, RepositoryOp, Reply, Request, Endpoint)                       \
  QCoro::Task<Result<Reply>> NetworkManager::Op(Request request) {                       \
    return send<Reply>(client_, withBody(AuthEndpoints::Endpoint(), #Request, request)); \
  }
VEXO_BACKEND_OPERATIONS(VEXO_OPERATION)
#undef VEXO_OPERATION

}  // namespace vexo
