#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

namespace vexo {

// The application's navigator, and the entry of the forced logout on an
// unauthorised reply.
class AuthSession {
 public:
  // Set by the root once the navigator exists; the root shows the screens
  // that the session's changes lead to on it. The core holds it as a plain
  // object: only the screens know what a navigator is.
  static QPointer<QObject> navigatorKey;
  // Raised while a forced logout runs: further refusals change no screen.
  static bool handling;

  // The session's forced logout, installed by the session store while it
  // lives (Session::forcedLogout).
  static std::function<QCoro::Task<void>()> forcedLogoutHandler;

  // Runs the session's forced logout. Without a session store (no root has
  // provided one) there is no session to end.
  static QCoro::Task<void> handleUnauthorized();
};

}  // namespace vexo
