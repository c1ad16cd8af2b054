#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "services/api/auth_endpoint.h"
#include "services/api/result.h"

class QNetworkAccessManager;

namespace vexo {

// A reply with a status from 200 to 299.
struct HttpResponse {
  int statusCode = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

// The one HTTP client of the backend: base URL, JSON requests, and the stages
// every request passes. The request itself goes through the app's request
// layer (http_request.h), which holds the limits, the redirect rule, the size
// limit and the failure kinds.
//
// One call (`call`):
//   1. headers: "Content-Type: application/json", then the endpoint's own;
//   2. token stage: "Authorization: Bearer <token>" when the in-memory server
//      token is present and not empty (the secret store is not read);
//   3. logging stage (development builds, see http_log.h);
//   4. the request: base URL + path with the "//" between them reduced, the
//      verb of the endpoint, its body as JSON (DELETE and PUT carry one too);
//      redirects are not followed; a base URL that is neither https nor
//      plain http to this machine is refused before anything is sent;
//   5. three limits, each 60 s: connecting, sending (no upload progress), and
//      receiving (nothing for the limit before the first byte of the reply or
//      between two pieces of it); and a size limit: a reply longer than the
//      setting "max_reply_bytes" (64 MiB by default) is cut off as soon as it
//      passes it and fails as tooLarge;
//   6. 200-299 gives Success; anything else gives Error with an HttpFailure;
//      a request whose network manager goes away ends as a cancellation;
//   7. unauthorised stage on a 401: the token is cleared while it still equals
//      the one the request carried, the forced logout is started without
//      waiting for it, and the caller still gets the same Error.
// The reply of an endpoint marked `longReply` is received off the UI thread
// (through the shared manager; a client given a manager of its own receives
// on the UI thread) and reaches `call` in one piece.
// `call` never throws.
class NetworkClient {
 public:
  struct Timeouts {
    int connectMs = 60000;
    int sendMs = 60000;
    int receiveMs = 60000;
  };

  // `manager`: the manager to send through; when null, the app's shared one
  // (appNetworkManager(), looked up at each call).
  explicit NetworkClient(QString baseUrl, QNetworkAccessManager* manager = nullptr);
  ~NetworkClient();
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  const QString& baseUrl() const { return baseUrl_; }
  Timeouts timeouts() const { return timeouts_; }
  // Tests: shorter limits.
  void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
  // The manager the next call goes through (null when the one given is gone).
  QNetworkAccessManager* networkAccessManager() const;
  // The size limit of a reply body, from the setting "max_reply_bytes".
  static qint64 maxReplyBytes();

  QCoro::Task<Result<HttpResponse>> call(AuthEndpoint endpoint);

  // The base URL followed by the path, with every run of "/" after the
  // scheme's "://" reduced to one.
  static QString joinUrl(const QString& baseUrl, const QString& path);
  // None for no body, else the body's JSON text, keys in the record's order.
  static std::optional<QByteArray> _serializeBody(const std::optional<RequestBody>& body);

 private:
  QString baseUrl_;
  Timeouts timeouts_;
  bool sharedManager_;
  QPointer<QNetworkAccessManager> manager_;
};

}  // namespace vexo
