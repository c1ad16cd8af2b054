// The identity service's REST protocol ("/v1/accounts:..." under the identity
// origin, "/v1/token" under the token origin), each call authorised by the
// app's API key as the query parameter "key". Blocking: call from a worker.
// Failures throw CloudError with a stable code (authErrorCode) and the
// service's own message.
#pragma once

#include <QString>

#include "cloud_common/cloud_app.h"

namespace vexo::cloud {

// What a sign-in or a token refresh gives.
struct IdentityTokens {
  QString localId;
  QString email;
  QString idToken;
  QString refreshToken;
  qint64 expiresInSeconds = 3600;
};

struct AccountInfo {
  QString localId;
  QString email;
  bool emailVerified = false;
  bool disabled = false;
};

class IdentityClient {
 public:
  explicit IdentityClient(CloudOptions options) : options_(std::move(options)) {}

  IdentityTokens signInWithPassword(const QString& email, const QString& password) const;
  // The account that `idToken` belongs to.
  AccountInfo lookup(const QString& idToken) const;
  // Asks the service to e-mail a password-reset link to `email`.
  void sendPasswordResetEmail(const QString& email) const;
  // New ID token (and possibly refresh token) for `refreshToken`.
  IdentityTokens refresh(const QString& refreshToken) const;

 private:
  CloudOptions options_;
};

// The stable code for an identity service's error message ("EMAIL_NOT_FOUND",
// "WEAK_PASSWORD : Password should be ...", "API key not valid. ...").
QString authErrorCode(const QString& serviceMessage);

}  // namespace vexo::cloud
