/*
 * Calls the identity service through blocking POST exchanges and turns the replies into plain
 * structs or a CloudError. Each public method builds a JSON or form body and sends it through
 * exchange, which adds the content type and a 30-second limit. parsedReply then throws the mapped
 * failure for any non-2xx or unanswered exchange, or else parses the body against the identity
 * schema. Error replies are read for their message, and authErrorCode maps the key at its start to
 * a stable code.
 */
#include "cloud_common/identity_client.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include "cloud_common/cloud_error.h"
#include "cloud_common/http_client.h"
#include "cloud_common/identity_generated.h"
#include "cloud_common/identity_schema.h"
#include "cloud_common/json_document.h"

namespace vexo::cloud {
namespace {

// Each of these calls is one small exchange, bounded as a whole.
constexpr int kTimeoutSeconds = 30;

// A missing flatbuffer string gives an empty QString, so absent reply fields read as empty and are
// caught by the checks that follow.
QString text(const flatbuffers::String* s) {
  return s ? QString::fromUtf8(s->c_str(), qsizetype(s->size())) : QString();
}

// Used when a 2xx reply does not parse as the expected table or lacks a required field.
CloudError unexpectedReply() {
  return CloudError(QStringLiteral("internal-error"),
                    QStringLiteral("Unexpected reply from the identity service."));
}

// The failure that a reply or a failed exchange stands for.
CloudError failureOf(const HttpResponse& response) {
  // Time-outs and cancels land here too: anything without an HTTP answer is a network failure,
  // with curl's text appended.
  if (!response.answered())
    return CloudError(QStringLiteral("network-request-failed"),
                      QStringLiteral("A network error (such as timeout, interrupted connection or "
                                     "unreachable host) has occurred: ") +
                          response.error);
  QString message;
  // Example: a 400 with body {"error":{"message":"EMAIL_EXISTS"}} yields the message
  // "EMAIL_EXISTS" and so the code "email-already-in-use".
  if (auto doc = JsonDocument::parse(schema_text::k_identity, "ErrorReply", response.body)) {
    const auto* error = doc->root<fb::ErrorReply>()->error();
    if (error) message = text(error->message());
  }
  // A body that is not an error reply, or has no message, leaves only the status to report, e.g.
  // "The identity service answered HTTP 502."
  if (message.isEmpty())
    return CloudError(
        QStringLiteral("internal-error"),
        QStringLiteral("The identity service answered HTTP %1.").arg(response.status));
  // The service's message is kept word for word as the error's message.
  return CloudError(authErrorCode(message), message);
}

// Every identity call is a POST; the API key is already in the url's query.
HttpResponse exchange(const QByteArray& url, const QByteArray& contentType,
                      const QByteArray& body) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers << "Content-Type: " + contentType;
  request.body = body;
  request.timeoutSeconds = kTimeoutSeconds;
  return performHttp(request);
}

// Returns only a parsed 2xx reply of rootType and throws otherwise, so callers read fields without
// checking the status again.
JsonDocument parsedReply(const HttpResponse& response, const char* rootType) {
  if (!response.ok()) throw failureOf(response);
  auto doc = JsonDocument::parse(schema_text::k_identity, rootType, response.body);
  if (!doc) throw unexpectedReply();
  return std::move(*doc);
}

}  // namespace

QString authErrorCode(const QString& serviceMessage) {
  // Built once on first use, thread-safely, and shared by all workers.
  static const QHash<QString, QString> codes = {
      {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
      {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
      {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
      {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
      {QStringLiteral("MISSING_EMAIL"), QStringLiteral("missing-email")},
      {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
      {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
      {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
      {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), QStringLiteral("too-many-requests")},
      {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
      {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
      {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
      {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
      {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
      {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
      {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
      {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
      {QStringLiteral("API_KEY_INVALID"), QStringLiteral("invalid-api-key")},
  };
  // "WEAK_PASSWORD : Password should be at least 6 characters": the key is before " : ".
  const QString key = serviceMessage.section(QLatin1Char(':'), 0, 0).trimmed();
  // Example: "WEAK_PASSWORD : Password should be at least 6 characters" is cut to "WEAK_PASSWORD",
  // which the table maps to "weak-password".
  if (auto it = codes.constFind(key); it != codes.cend()) return *it;
  // Messages with no known key before a colon, such as "API key not valid. Please pass a valid API
  // key.", are matched by how they start instead.
  if (serviceMessage.startsWith(QLatin1String("API key not valid")) ||
      serviceMessage.startsWith(QLatin1String("API key expired")) ||
      serviceMessage.startsWith(QLatin1String("Method doesn't allow unregistered callers")))
    return QStringLiteral("invalid-api-key");
  // Any other message keeps its text but gets the generic code.
  return QStringLiteral("internal-error");
}

IdentityTokens IdentityClient::signInWithPassword(const QString& email,
                                                  const QString& password) const {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email);
  body.insert(QStringLiteral("password"), password);
  // Asks for the ID and refresh tokens in the reply.
  body.insert(QStringLiteral("returnSecureToken"), true);
  // The API key goes percent-encoded in the query, which the transport's log line leaves out.
  const HttpResponse response =
      exchange(options_.identityOrigin.toUtf8() +
                   "/v1/accounts:signInWithPassword?key=" + uriComponent(options_.apiKey),
               "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
  const JsonDocument doc = parsedReply(response, "SignInReply");
  const auto* reply = doc.root<fb::SignInReply>();
  IdentityTokens tokens;
  tokens.localId = text(reply->localId());
  tokens.email = text(reply->email());
  tokens.idToken = text(reply->idToken());
  tokens.refreshToken = text(reply->refreshToken());
  // A missing or zero expiry keeps the default of 3600 seconds.
  if (reply->expiresIn() > 0) tokens.expiresInSeconds = reply->expiresIn();
  // A reply without the account id or either token cannot sign anyone in, so it counts as
  // unexpected even with a 2xx status.
  if (tokens.localId.isEmpty() || tokens.idToken.isEmpty() || tokens.refreshToken.isEmpty())
    throw unexpectedReply();
  // Falls back to the address the caller signed in with when the reply omits it.
  if (tokens.email.isEmpty()) tokens.email = email;
  return tokens;
}

AccountInfo IdentityClient::lookup(const QString& idToken) const {
  QJsonObject body;
  body.insert(QStringLiteral("idToken"), idToken);
  const HttpResponse response = exchange(
      options_.identityOrigin.toUtf8() + "/v1/accounts:lookup?key=" + uriComponent(options_.apiKey),
      "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
  const JsonDocument doc = parsedReply(response, "LookupReply");
  const auto* users = doc.root<fb::LookupReply>()->users();
  // An empty or absent user list is reported with the code of a missing user.
  if (!users || users->size() == 0)
    throw CloudError(QStringLiteral("user-not-found"), QStringLiteral("USER_NOT_FOUND"));
  // Only the first account is read.
  const auto* user = users->Get(0);
  AccountInfo info;
  info.localId = text(user->localId());
  info.email = text(user->email());
  info.emailVerified = user->emailVerified();
  info.disabled = user->disabled();
  return info;
}

void IdentityClient::sendPasswordResetEmail(const QString& email) const {
  QJsonObject body;
  body.insert(QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET"));
  body.insert(QStringLiteral("email"), email);
  const HttpResponse response =
      exchange(options_.identityOrigin.toUtf8() +
                   "/v1/accounts:sendOobCode?key=" + uriComponent(options_.apiKey),
               "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
  // Success carries nothing the caller needs, so the body is not parsed.
  if (!response.ok()) throw failureOf(response);
}

IdentityTokens IdentityClient::refresh(const QString& refreshToken) const {
  // Goes to the token origin with a form body rather than JSON; the refresh token is
  // percent-encoded so characters such as + or & survive.
  const HttpResponse response =
      exchange(options_.tokenOrigin.toUtf8() + "/v1/token?key=" + uriComponent(options_.apiKey),
               "application/x-www-form-urlencoded",
               "grant_type=refresh_token&refresh_token=" + queryComponent(refreshToken));
  const JsonDocument doc = parsedReply(response, "TokenReply");
  const auto* reply = doc.root<fb::TokenReply>();
  IdentityTokens tokens;
  // This reply uses snake_case field names; email is not read from it and stays empty.
  tokens.localId = text(reply->user_id());
  tokens.idToken = text(reply->id_token());
  tokens.refreshToken = text(reply->refresh_token());
  if (reply->expires_in() > 0) tokens.expiresInSeconds = reply->expires_in();
  // Only the new ID token is required.
  if (tokens.idToken.isEmpty()) throw unexpectedReply();
  // With no new refresh token in the reply, the one passed in is handed back.
  if (tokens.refreshToken.isEmpty()) tokens.refreshToken = refreshToken;
  return tokens;
}

}  // namespace vexo::cloud
