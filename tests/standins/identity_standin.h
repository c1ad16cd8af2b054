#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "standins/http_standin.h"

namespace vexo::test {

// The identity service on loopback: "/v1/accounts:signInWithPassword",
// ":signUp", ":sendOobCode" (PASSWORD_RESET), ":lookup" and ":delete", and the
// token service's "/v1/token" (grant_type=refresh_token), all with the API
// key as the query parameter "key", over in-memory accounts. Replies have the
// real service's JSON shapes (idToken, email, refreshToken, expiresIn as
// text, localId, registered); failures are {"error": {"code": 400,
// "message": "EMAIL_NOT_FOUND", ...}}. ID tokens are signed JWTs that
// verifyIdToken() checks, so that other stand-ins can trust them.
// Serves both origins (identity and token) on one port; thread-safe; usable
// without QtTest.
class IdentityStandIn {
 public:
  // `port` 0 lets the system pick one; with `tls` it serves HTTPS.
  explicit IdentityStandIn(QString apiKey = QStringLiteral("test-api-key"), int port = 0,
                           QString projectId = QStringLiteral("vexo-local"),
                           const TlsFiles* tls = nullptr);
  ~IdentityStandIn();
  IdentityStandIn(const IdentityStandIn&) = delete;
  IdentityStandIn& operator=(const IdentityStandIn&) = delete;

  bool isRunning() const;
  int port() const;
  QString origin() const;  // "http://127.0.0.1:<port>"
  // Serves the identity API under `identityPrefix` ("/v1/accounts:..." becomes
  // "<identityPrefix>/v1/accounts:...") and the token API under `tokenPrefix`,
  // as a gateway or a local emulator does ("/identitytoolkit.googleapis.com",
  // "/securetoken.googleapis.com"); requests outside them get 404. Empty
  // prefixes serve both at the root again.
  void setPrefixes(const QString& identityPrefix, const QString& tokenPrefix);
  // The origins to configure: origin() followed by the prefix.
  QString identityOrigin() const;
  QString tokenOrigin() const;
  // The server underneath: recorded requests, extra routes.
  HttpStandIn& http();

  // Accounts; e-mails compare without case. addAccount gives the localId.
  QString addAccount(const QString& email, const QString& password);
  bool hasAccount(const QString& email) const;
  void setDisabled(const QString& email, bool disabled);
  // A new password also revokes the account's refresh tokens (TOKEN_EXPIRED).
  void setPassword(const QString& email, const QString& password);
  void removeAccount(const QString& email);
  // The account with this localId, as an administrator removes it (its
  // refresh tokens go with it).
  void removeAccountById(const QString& localId);

  // Behaviour.
  void setApiKey(const QString& key);    // a request without it: the service's key errors
  void setIdTokenLifetime(int seconds);  // "expiresIn" of new ID tokens (3600)
  // On: an unknown e-mail or a wrong password both give
  // INVALID_LOGIN_CREDENTIALS, and a reset for an unknown e-mail succeeds.
  void setEmailEnumerationProtection(bool on);
  // The next `times` requests of `operation` ("signInWithPassword", "signUp",
  // "sendOobCode", "lookup", "delete" or "token") get `reply` instead.
  void failNext(const QString& operation, const ScriptedReply& reply, int times = 1);
  // Answers of `operation` leave only after `ms` milliseconds (0: at once).
  void setDelay(const QString& operation, int ms);
  // An error reply in the service's shape.
  static ScriptedReply serviceError(const QString& message, int status = 400);

  // What was asked.
  struct OobRequest {
    QString requestType;
    QString email;
  };
  QList<OobRequest> oobRequests() const;
  int count(const QString& operation) const;  // requests that reached `operation`

  // The claims of a valid, unexpired ID token of an existing account.
  struct Claims {
    QString uid;
    QString email;
    qint64 issuedAt = 0;  // seconds since the epoch
    qint64 expiresAt = 0;
  };
  std::optional<Claims> verifyIdToken(const QString& idToken) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vexo::test
