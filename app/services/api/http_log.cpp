/*
 * Turns the backend client's requests, replies and failures into single developer-log lines with
 * their secrets masked. Each public entry first asks enabled(), so nothing is formatted when
 * logging is off. Every URL then passes through safeUrl, every header list through headerText and
 * every reply body through safeBody before the text reaches log().
 */
#include "services/api/http_log.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "model/decoding_failure.h"
#include "model/json.h"
#include "services/api/http_failure.h"
#include "utils/app_settings.h"
#include "utils/log.h"

namespace vexo::http_log {
namespace {

const QString kPrefix = QStringLiteral("[VEXO][http] ");

// Headers come as raw Latin-1 pairs. A name that json::isSecretKey accepts shows its value as
// <hidden>, giving e.g. {Authorization: <hidden>, Content-Type: application/json}.
QString headerText(const Headers& headers) {
  QStringList out;
  for (const auto& [name, value] : headers) {
    const bool secret = json::isSecretKey(QString::fromLatin1(name));
    out << QString::fromLatin1(name) + QStringLiteral(": ") +
               (secret ? QStringLiteral("<hidden>") : QString::fromLatin1(value));
  }
  return QLatin1Char('{') + out.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

// The setting is read on each call, so a change takes effect with the next line. The value is
// trimmed and lower-cased first, so " OFF " switches logging off; an empty value or any other
// value leaves it on.
bool enabled() {
#ifdef NDEBUG
  return false;
#else
  const QString v = AppSettings::instance().value(QStringLiteral("http_log")).trimmed().toLower();
  return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off"));
#endif
}

QString safeBody(const QByteArray& body) {
  if (body.isEmpty()) return QStringLiteral("<empty>");
  try {
    // The body is parsed and written back through writeRedacted, so the log shows re-encoded JSON
    // rather than the exact bytes received.
    return QString::fromUtf8(json::writeRedacted(json::parse(body)));
  } catch (const DecodingFailure&) {
    // Text that is not JSON cannot be searched for its secrets: none of it is shown.
    return QStringLiteral("<hidden: %1 bytes, not JSON>").arg(body.size());
  }
}

QString safeUrl(const QString& url) {
  QUrl parsed(url);
  if (!parsed.isValid()) return QStringLiteral("<hidden: not a valid URL>");
  parsed.setUserInfo(QString());
  if (parsed.hasQuery()) {
    QUrlQuery query(parsed);
    // Items are taken fully encoded so the rebuilt query keeps its escapes. Only the name is
    // decoded for the check, so ?key=abc&page=2 becomes ?key=***&page=2.
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto& [key, value] : items)
      if (json::isSecretKey(QUrl::fromPercentEncoding(key.toUtf8()))) value = QStringLiteral("***");
    query.setQueryItems(items);
    parsed.setQuery(query);
  }
  return parsed.toString(QUrl::FullyEncoded);
}

void request(const RequestInfo& info) {
  if (!enabled()) return;
  // Built by concatenation: a URL may hold "%" signs.
  log(kPrefix + QStringLiteral("--> ") + QString::fromLatin1(info.method) + QLatin1Char(' ') +
      safeUrl(info.url) +
      QStringLiteral(" responseType=bytes followRedirects=false persistentConnection=true") +
      QStringLiteral(" connectTimeout=") + QString::number(info.connectTimeoutMs) +
      QStringLiteral("ms sendTimeout=") + QString::number(info.sendTimeoutMs) +
      QStringLiteral("ms receiveTimeout=") + QString::number(info.receiveTimeoutMs) +
      QStringLiteral("ms extra={} headers=") + headerText(info.headers));
}

void response(const QByteArray& method, const QString& url, int status, const Headers& headers,
              const QByteArray& body) {
  if (!enabled()) return;
  log(kPrefix + QStringLiteral("<-- ") + QString::number(status) + QLatin1Char(' ') +
      QString::fromLatin1(method) + QLatin1Char(' ') + safeUrl(url) + QStringLiteral(" headers=") +
      headerText(headers) + QStringLiteral(" body=") + safeBody(body));
}

void failure(const HttpFailure& f) {
  if (!enabled()) return;
  QString line = kPrefix + QStringLiteral("<-- failed ") + QString::fromLatin1(f.method()) +
                 QLatin1Char(' ') + safeUrl(f.url()) + QStringLiteral(": ") +
                 HttpFailure::kindName(f.kind()) + QStringLiteral(": ") + f.message();
  // Reply headers and body are added only when the failure carries a status code, that is, when
  // the server answered.
  if (f.statusCode())
    line += QStringLiteral(" (reply ") + QString::number(*f.statusCode()) +
            QStringLiteral(" headers=") + headerText(f.responseHeaders()) +
            QStringLiteral(" body=") + safeBody(f.responseBody()) + QLatin1Char(')');
  log(line);
}

}  // namespace vexo::http_log
