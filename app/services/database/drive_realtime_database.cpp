/*
 * Reads one node of the realtime database over its REST interface: the configured base URL is
 * checked, the signed-in user's ID token is attached as the auth query item, and the reply is
 * parsed as JSON within a deadline. folderKey turns a drive path into a usable key by replacing
 * the characters the database does not allow in keys. Failures are thrown as Exception.
 */
#include "services/database/drive_realtime_database.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "services/platform/cloud_auth.h"
#include "utils/app_settings.h"
#include "utils/exception.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo::realtime_database {

namespace {

TrustedNetworkAccessManager& accessManager() { return *appNetworkManager(); }

}  // namespace

// Returned by reference so the deadline can be changed at run time; it is 5000 ms until then.
int& deadlineMs() {
  static int ms = 5000;
  return ms;
}

// Example: "a.b/c#1" becomes "a_b_c_1".
QString folderKey(const QString& drivePath) {
  QString key = drivePath;
  for (QChar c : {QChar('.'), QChar('#'), QChar('$'), QChar('['), QChar(']'), QChar('/')})
    key.replace(c, QLatin1Char('_'));
  return key;
}

QCoro::Task<QJsonValue> readNode(QString path) {
  const QString base =
      AppSettings::instance().value(QString::fromLatin1(settings_keys::kDatabaseUrl)).trimmed();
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

  // A base path "/db/" and a path "x/y" give "/db/x/y.json"; trailing slashes are trimmed first so
  // no double slash appears.
  QString nodePath = url.path();
  while (nodePath.endsWith(QLatin1Char('/'))) nodePath.chop(1);
  nodePath += QLatin1Char('/') + path + QStringLiteral(".json");
  url.setPath(nodePath, QUrl::DecodedMode);
  QUrlQuery query;
  // The token is percent-encoded so its characters survive inside the query string.
  query.addQueryItem(QStringLiteral("auth"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
  url.setQuery(query);

  QNetworkRequest request(url);
  // A redirect to another origin is not followed: the URL carries the token.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(accessManager().get(request));
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  // The reply is the context, so the lambda cannot run once the reply is destroyed; abort()
  // finishes the reply, which wakes the wait below.
  QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
    timedOut = true;
    r->abort();
  });
  deadline.start(deadlineMs());
  // A reply that has already finished emits finished no more, so waiting on it would never end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  deadline.stop();

  // Checked before the status, since an aborted reply carries no HTTP status and would read as
  // status 0.
  if (timedOut) throw Exception(QStringLiteral("Realtime database read timed out"));
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) throw Exception(QStringLiteral("Realtime database read HTTP %1").arg(status));
  QJsonParseError error;
  const QByteArray body = reply->readAll();
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  // When the body does not parse as a document, such as a bare 42 or null, wrapping it as [42] or
  // [null] lets it parse, and its single element is returned.
  if (error.error != QJsonParseError::NoError) {
    // A node that holds a plain value.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray())
      throw Exception(QStringLiteral("Realtime database reply is not JSON"));
    co_return wrapped.array().at(0);
  }
  if (document.isObject()) co_return QJsonValue(document.object());
  if (document.isArray()) co_return QJsonValue(document.array());
  // Reached only for a document that is neither an object nor an array.
  co_return QJsonValue();
}

}  // namespace vexo::realtime_database
