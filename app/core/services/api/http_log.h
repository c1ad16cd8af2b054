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
// "0", "false" or "off". It never writes a request body, any reply body that
// is not JSON, nor the value of anything whose name can hold a secret: the
// names json::isSecretKey knows ("Authorization", "Cookie", "X-Api-Key",
// "token", "password", ...) and the short passwords and one-time codes of
// sign-in flows ("pwd", "pass", "pin", "otp", "code", "oobCode", ...; a
// "code" that is a number is a status and stays). That holds for headers,
// the items of a query or fragment, "name=value" pairs in any text, the keys
// of a JSON reply at any depth, and every URL anywhere in a line: a URL loses
// its user info ("user:pass@") and its secret items (a download URL's
// "token=").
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
// A URL as the log may show it: no user info, secret query and fragment
// values masked.
QString safeUrl(const QString& url);

}  // namespace http_log
}  // namespace vexo
