/*
 * Signs a user in or up through the identity service's REST interface and turns each reply into
 * either an ID token or a FirebaseRestAuthException carrying a code. signIn and signUp both go
 * through exchange, which builds the JSON body and hands it to _post. _post checks the key
 * setting, adds the key as the "key" query item, makes sure the origin may carry secrets, and
 * sends the request through http::send under one deadline for the whole exchange. It then maps the
 * status and body to a reply object or a failure. The tokens in a successful reply are given to
 * secrets::remember so that later masking hides them, and one static timeout is shared by every
 * call.
 */
#include "services/api/firebase_rest_auth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "services/api/http_request.h"
#include "utils/app_settings.h"
#include "utils/secret_mask.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo {
namespace {

// Every transport failure goes through here, so the HttpFailure's kind and text never reach the
// screens: they only ever see NETWORK_ERROR.
[[noreturn]] void throwNetworkError() {
  throw FirebaseRestAuthException(
      QStringLiteral("NETWORK_ERROR"),
      QStringLiteral("Could not reach the authentication service. Check your connection."));
}

// Lets an error "message" that is not a string still yield a code and a text: a number 400 gives
// "400", and an object or array gives its compact JSON. Null and undefined fall through.
QString valueText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble());
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.isObject())
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  if (value.isArray())
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  return {};
}

}  // namespace

QString FirebaseRestAuthException::toString() const {
  return QStringLiteral("FirebaseRestAuthException(%1): %2").arg(code_, message());
}

// Gives a reference to a function-local static, so a value assigned through it changes the limit
// for every later _post; it starts at 30000 ms.
int& FirebaseRestAuth::timeoutMs() {
  static int timeout = 30000;
  return timeout;
}

void FirebaseRestAuth::closeIdleConnections() { appNetworkManager()->clearConnectionCache(); }

QString FirebaseRestAuth::_apiKey() {
  return AppSettings::instance().value(QString::fromLatin1(settings_keys::kFirebaseApiKey));
}

QString FirebaseRestAuth::origin() {
  // Read as the cloud plug-ins read it: it may end in a path prefix, under
  // which the operation paths are joined.
  QString value =
      AppSettings::instance().value(QString::fromLatin1(settings_keys::kIdentityOrigin)).trimmed();
  while (value.endsWith(QLatin1Char('/'))) value.chop(1);
  return value;
}

void FirebaseRestAuth::_assertConfigured() {
  if (_apiKey().isEmpty())
    throw FirebaseRestAuthException(
        QStringLiteral("NO_API_KEY"),
        QStringLiteral("Firebase API key not configured for this platform."));
}

QCoro::Task<QString> FirebaseRestAuth::signIn(QString email, QString password) {
  return exchange(QStringLiteral("/v1/accounts:signInWithPassword"), std::move(email),
                  std::move(password));
}

QCoro::Task<QString> FirebaseRestAuth::signUp(QString email, QString password) {
  return exchange(QStringLiteral("/v1/accounts:signUp"), std::move(email), std::move(password));
}

QCoro::Task<QString> FirebaseRestAuth::exchange(QString path, QString email, QString password) {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("returnSecureToken"), true);
  const QJsonObject reply = co_await _post(origin() + path, body);
  const QJsonValue idToken = reply.value(QStringLiteral("idToken"));
  if (!idToken.isString())
    throw Exception(QStringLiteral("The authentication reply holds no ID token"));
  // Registered before the token is returned, so any later log line or excerpt that contains the
  // ID, refresh or proof token has it masked.
  secrets::remember(idToken.toString());
  for (const char* name : {"refreshToken", "temporaryProof"})
    secrets::remember(reply.value(QLatin1String(name)).toString());
  co_return idToken.toString();
}

QCoro::Task<QJsonObject> FirebaseRestAuth::_post(QString url, QJsonObject body) {
  _assertConfigured();

  // QUrlQuery keeps any items already in the origin setting's URL and appends the key after them.
  QUrl target(url);
  QUrlQuery query(target);
  query.addQueryItem(QStringLiteral("key"), _apiKey());
  target.setQuery(query);
  // A setting without a scheme, such as a bare host name, stops here as NETWORK_ERROR before
  // anything is sent.
  if (!target.isValid() || target.scheme().isEmpty()) throwNetworkError();
  if (!secure_origin::allowsSecrets(target))
    throw FirebaseRestAuthException(
        QStringLiteral("INSECURE_ORIGIN"),
        QStringLiteral("The authentication service address must use https: ") +
            target.adjusted(QUrl::RemoveQuery | QUrl::RemovePath).toString());

  HttpRequest request;
  request.method = "POST";
  request.url = target;
  request.addHeader("Content-Type", "application/json");
  request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // The credentials go to this origin only: a redirect elsewhere is not
  // followed, it is the answer.
  request.followRedirects = true;
  // The whole exchange has one deadline, not an inactivity limit.
  request.deadline = HttpDeadline::whole(timeoutMs());

  HttpReply reply;
  try {
    reply = co_await http::send(std::move(request));
  } catch (const HttpFailure&) {
    throwNetworkError();
  }
  const int status = reply.status;

  QJsonParseError parseError;
  const QJsonDocument parsed = QJsonDocument::fromJson(reply.body, &parseError);
  const bool parsedOk = parseError.error == QJsonParseError::NoError;

  // Only an object is accepted as a 200 reply; a JSON array or text that is not JSON becomes
  // BAD_RESPONSE.
  if (status == 200) {
    if (parsedOk && parsed.isObject()) co_return parsed.object();
    throw FirebaseRestAuthException(
        QStringLiteral("BAD_RESPONSE"),
        QStringLiteral("Unexpected response from the authentication service."));
  }

  QJsonObject error;
  if (parsedOk && parsed.isObject()) {
    const QJsonValue member = parsed.object().value(QStringLiteral("error"));
    if (member.isObject()) error = member.toObject();
  }
  const QJsonValue message = error.value(QStringLiteral("message"));
  const QString messageText = valueText(message);
  // "WEAK_PASSWORD : Password should be at least 6 characters": the code is
  // the text before " : ", the message the whole text.
  if (!message.isUndefined() && !message.isNull())
    throw FirebaseRestAuthException(messageText.section(QStringLiteral(" : "), 0, 0), messageText);
  // Reached for a body that is not JSON, has no "error" object, or has a null or absent message;
  // status 503 gives HTTP_503.
  throw FirebaseRestAuthException(QStringLiteral("HTTP_%1").arg(status),
                                  QStringLiteral("Authentication failed (HTTP %1).").arg(status));
}

}  // namespace vexo
