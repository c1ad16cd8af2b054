/*
 * Holds the shared static session state and runs the installed forced-logout handler, if any, when
 * a reply is refused.
 */
#include "services/auth/auth_session.h"

namespace vexo {

QPointer<QObject> AuthSession::navigatorKey;
bool AuthSession::handling = false;
std::function<QCoro::Task<void>()> AuthSession::forcedLogoutHandler;

QCoro::Task<void> AuthSession::handleUnauthorized() {
  if (!forcedLogoutHandler) co_return;
  co_await forcedLogoutHandler();
}

}  // namespace vexo
