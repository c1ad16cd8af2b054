#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vexo {

class HttpFailure;

// The backend client's logging stage. It writes to the developer log only in
// development builds: it is compiled out of builds with NDEBUG, and in other
// builds it is on unless the setting "http_log" (environment VEXO_HTTP_LOG) is
// "0", "false" or "off". It never writes a request body, the value of a
// header or a URL query item whose name can hold a secret ("Authorization",
// "Cookie", "X-Api-Key", "key", "auth", ...), the values of such keys in a
// reply body (json::isSecretKey), nor any reply body that is not JSON.
namespace http_log {

bool enabled();

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct RequestInfo {
  QByteArray method;
  QString url;
  Headers headers;
  int connectTimeoutMs = 0;
  int sendTimeoutMs = 0;
  int receiveTimeoutMs = 0;
};

void request(const RequestInfo& info);
void response(const QByteArray& method, const QString& url, int status, const Headers& headers,
              const QByteArray& body);
void failure(const HttpFailure& failure);

// A reply body as the log may show it: JSON with its secrets masked; other
// text only as its length.
QString safeBody(const QByteArray& body);
// A URL as the log may show it: no user info, secret query values masked.
QString safeUrl(const QString& url);

}  // namespace http_log
}  // namespace vexo
