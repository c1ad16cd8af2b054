#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "utils/exception.h"

namespace vexo {

// The failure of one HTTP request, classified once: a time-out of one of the
// limits, a TLS failure, a reply outside 200-299 (which carries the reply), a
// reply over the size limit, a cancellation, no connection, a request refused
// before sending, a reply that could not be stored, or anything else.
// message() is a sentence a screen can show; the status and the reply stay
// available.
class HttpFailure : public Exception {
 public:
  enum class Kind {
    connectionTimeout,  // no connection within the connect limit
    sendTimeout,        // the request body did not go out within the send limit
    receiveTimeout,     // nothing received for the receive limit
    badCertificate,     // the TLS handshake failed (certificate not trusted, ...)
    badResponse,        // a reply with a status outside 200-299
    cancel,             // the request was cancelled
    connectionError,    // refused, host not found, connection closed, ...
    tooLarge,           // the reply passed the size limit; the rest was not read
    insecure,           // refused before sending: a secret would go in clear text
    writeFailed,        // the reply's body could not be stored where it was going
    unknown,
  };
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  HttpFailure(Kind kind, QString message, QByteArray method, QString url,
              std::optional<int> statusCode = std::nullopt, QByteArray responseBody = {},
              Headers responseHeaders = {})
      : Exception(std::move(message)),
        kind_(kind),
        method_(std::move(method)),
        url_(std::move(url)),
        statusCode_(statusCode),
        responseBody_(std::move(responseBody)),
        responseHeaders_(std::move(responseHeaders)) {}

  Kind kind() const { return kind_; }
  // "connectionTimeout", "badResponse", ...
  static QString kindName(Kind kind);
  bool isTimeout() const {
    return kind_ == Kind::connectionTimeout || kind_ == Kind::sendTimeout ||
           kind_ == Kind::receiveTimeout;
  }
  // The reply's status, when a reply came.
  std::optional<int> statusCode() const { return statusCode_; }
  bool hasResponse() const { return statusCode_.has_value(); }
  const QByteArray& responseBody() const { return responseBody_; }
  const Headers& responseHeaders() const { return responseHeaders_; }
  const QByteArray& method() const { return method_; }
  const QString& url() const { return url_; }

 private:
  Kind kind_;
  QByteArray method_;
  QString url_;
  std::optional<int> statusCode_;
  QByteArray responseBody_;
  Headers responseHeaders_;
};

}  // namespace vexo
