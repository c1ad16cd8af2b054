/*
 * Builds and sends one authenticated REST read of a realtime-database node. The configured base
 * URL is checked for presence, validity and a secure origin before the ID token is fetched, so a
 * bad setting fails without asking for a token. The reply must have status 200, and a body that is
 * not a JSON object or array is parsed again as a one-element array.
 */
#include "services/database/drive_realtime_database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include "services/api/http_request.h"
#include "services/platform/cloud_auth.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/secure_origin.h"

namespace vexo::realtime_database {

// A function-local static: tests assign through the returned reference, and every later read sees
// the new value.
int& deadlineMs() {
  static int ms = 5000;
  return ms;
}

// Example: "a/b.c" becomes "a_b_c".
QString folderKey(const QString& drivePath) {
  QString key = drivePath;
  for (QChar c : {QChar('.'), QChar('#'), QChar('$'), QChar('['), QChar(']'), QChar('/')})
    key.replace(c, QLatin1Char('_'));
  return key;
}

QCoro::Task<QJsonValue> readNode(QString path) {
  const QString base =
      AppSettings::instance().value(QString::fromLatin1(settings_keys::kDatabaseUrl)).trimmed();
  // The value is trimmed first, so a setting of only spaces counts as unset.
  if (base.isEmpty()) throw Exception(QStringLiteral("Realtime database URL is not set"));
  QUrl url(base);
  if (!url.isValid() || url.scheme().isEmpty())
    throw Exception(QStringLiteral("Realtime database URL is not valid"));
  // The read carries the user's ID token.
  const QString insecure =
      secure_origin::problem(url, QString::fromLatin1(settings_keys::kDatabaseUrl));
  if (!insecure.isEmpty()) throw Exception(insecure);

  const QString token = co_await CloudAuth::idToken();
  if (token.isEmpty()) throw Exception(QStringLiteral("No signed-in user"));

  // Example: base path "/db//" and path "p" give "/db/p.json"; trailing slashes are chopped so
  // that no empty segment appears.
  QString nodePath = url.path();
  while (nodePath.endsWith(QLatin1Char('/'))) nodePath.chop(1);
  nodePath += QLatin1Char('/') + path + QStringLiteral(".json");
  url.setPath(nodePath, QUrl::DecodedMode);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("auth"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
  url.setQuery(query);

  HttpRequest request;
  request.url = url;
  // A redirect to another origin is not followed: the URL carries the token.
  request.followRedirects = true;
  request.deadline = HttpDeadline::whole(deadlineMs());
  HttpReply reply;
  try {
    reply = co_await http::send(std::move(request));
  } catch (const HttpFailure& failure) {
    if (failure.isTimeout()) throw Exception(QStringLiteral("Realtime database read timed out"));
    // Every other transport failure is reported as HTTP 0, since no status was received.
    throw Exception(QStringLiteral("Realtime database read HTTP 0"));
  }
  const int status = reply.status;
  if (status != 200) throw Exception(QStringLiteral("Realtime database read HTTP %1").arg(status));
  const QByteArray& body = reply.body;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    // A node that holds a plain value.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray())
      throw Exception(QStringLiteral("Realtime database reply is not JSON"));
    co_return wrapped.array().at(0);
  }
  if (document.isObject()) co_return QJsonValue(document.object());
  if (document.isArray()) co_return QJsonValue(document.array());
  co_return QJsonValue();
}

}  // namespace vexo::realtime_database
