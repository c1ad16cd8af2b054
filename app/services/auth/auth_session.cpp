/*
 * Defines the shared navigator and handling flag; an unauthorised reply becomes the provided
 * Session's forced logout, or nothing without one.
 */
#include "services/auth/auth_session.h"

#include "controller/app_stores.h"
#include "services/auth/session.h"

namespace vexo {

QPointer<ui::Navigator> AuthSession::navigatorKey;
bool AuthSession::handling = false;

QCoro::Task<void> AuthSession::handleUnauthorized() {
  AppStores& stores = AppStores::instance();
  if (!stores.provided<Session>()) co_return;
  co_await stores.get<Session>().forcedLogout();
}

}  // namespace vexo
