#pragma once

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vexo {

// The signed-in user of the native cloud session.
struct CloudUser {
  QString uid;
  QString email;
  static std::optional<CloudUser> fromCbor(const QCborValue& value);
};

// The native cloud app and its authentication, through the cloud core plug-in
// (channel "vexo/cloud_core") and the cloud authentication plug-in (channel
// "vexo/cloud_auth"; events on "vexo/cloud_auth/auth_state" and
// "vexo/cloud_auth/id_token"). Failures throw PlatformException with the
// identity service's error code.
class CloudAuth {
 public:
  // Initialises the default cloud app from the settings' project options.
  static QCoro::Task<void> initializeApp();
  static QCoro::Task<std::optional<CloudUser>> currentUser();
  static QCoro::Task<CloudUser> signInWithEmailAndPassword(const QString& email,
                                                           const QString& password);
  static QCoro::Task<void> signOut();
  static QCoro::Task<void> sendPasswordResetEmail(const QString& email);
  // The current user's ID token, refreshed when it is about to expire.
  static QCoro::Task<QString> idToken(bool forceRefresh = false);
};

}  // namespace vexo
