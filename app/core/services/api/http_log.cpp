#include "services/api/http_log.h"

#include <QStringList>
#include <QUrl>

#include "model/decoding_failure.h"
#include "model/json.h"
#include "services/api/http_failure.h"
#include "utils/app_settings.h"
#include "utils/log.h"
#include "utils/secret_mask.h"

namespace vexo::http_log {
namespace {

const QString kMask = QLatin1String(secrets::kMask);

bool isSecretName(QStringView name) { return secrets::isSecretName(name); }

// Free text as the log may show it: every URL in it without its user info,
// and every secret in it masked.
QString safeText(const QString& text) { return secrets::maskSecrets(text); }

// Whether the log hides the value of `key`: a secret name's, but for a
// "code" that is a number or a truth value (a status, not a one-time code).
bool hidesValue(const QString& key, const json::Value& value) {
  if (value.isNull() || !isSecretName(key)) return false;
  return json::isSecretKey(key) || json::foldedKeyName(key) != QLatin1String("code") ||
         value.isString();
}

json::Value masked(const json::Value& value) {
  switch (value.type()) {
    case json::Value::Type::String:
      return json::Value(safeText(value.toString()));
    case json::Value::Type::Array: {
      json::Array out;
      out.reserve(value.toArray().size());
      for (const json::Value& element : value.toArray()) out.push_back(masked(element));
      return json::Value(std::move(out));
    }
    case json::Value::Type::Object: {
      std::vector<json::Object::Entry> entries;
      entries.reserve(size_t(value.toObject().size()));
      for (const auto& [key, element] : value.toObject())
        entries.emplace_back(key, hidesValue(key, element) ? json::Value(kMask) : masked(element));
      return json::Value(json::Object::fromEntries(std::move(entries)));
    }
    default:
      return value;
  }
}

QString headerText(const Headers& headers) {
  QStringList out;
  for (const auto& [name, value] : headers) {
    const QString key = QString::fromLatin1(name);
    out << key + QStringLiteral(": ") +
               (isSecretName(key) ? QStringLiteral("<hidden>")
                                  : safeText(QString::fromLatin1(value)));
  }
  return QLatin1Char('{') + out.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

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
    return QString::fromUtf8(json::write(masked(json::parse(body))));
  } catch (const DecodingFailure&) {
    // Text that is not JSON cannot be searched for its secrets: none of it is shown.
    return QStringLiteral("<hidden: %1 bytes, not JSON>").arg(body.size());
  }
}

QString safeUrl(const QString& url) {
  QUrl parsed(url);
  if (!parsed.isValid()) return QStringLiteral("<hidden: not a valid URL>");
  parsed.setUserInfo(QString());
  // The query and the fragment (which carries tokens in some sign-in flows).
  return secrets::maskSecrets(parsed.toString(QUrl::FullyEncoded));
}

void request(const RequestInfo& info) {
  if (!enabled()) return;
  // Built by concatenation: a URL may hold "%" signs.
  log(lcNetwork(),
      QStringLiteral("--> ") + QString::fromLatin1(info.method) + QLatin1Char(' ') +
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
  log(lcNetwork(), QStringLiteral("<-- ") + QString::number(status) + QLatin1Char(' ') +
                       QString::fromLatin1(method) + QLatin1Char(' ') + safeUrl(url) +
                       QStringLiteral(" headers=") + headerText(headers) +
                       QStringLiteral(" body=") + safeBody(body));
}

void failure(const HttpFailure& f) {
  if (!enabled()) return;
  QString line = QStringLiteral("<-- failed ") + QString::fromLatin1(f.method()) +
                 QLatin1Char(' ') + safeUrl(f.url()) + QStringLiteral(": ") +
                 HttpFailure::kindName(f.kind()) + QStringLiteral(": ") + safeText(f.message());
  if (f.statusCode())
    line += QStringLiteral(" (reply ") + QString::number(*f.statusCode()) +
            QStringLiteral(" headers=") + headerText(f.responseHeaders()) +
            QStringLiteral(" body=") + safeBody(f.responseBody()) + QLatin1Char(')');
  log(lcNetwork(), line);
}

}  // namespace vexo::http_log
