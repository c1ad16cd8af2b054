#include "services/auth/auth_session.h"

#include <QCoro/QCoroSignal>

#include "controller/drive_provider.h"
#include "controller/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

namespace vexo {

QPointer<ui::Navigator> AuthSession::navigatorKey;
bool AuthSession::handling = false;
std::function<QWidget*()> AuthSession::loginRoute;
std::function<QWidget*()> AuthSession::splashRoute;

QCoro::Task<void> AuthSession::handleUnauthorized() {
  if (handling) co_return;
  handling = true;
  struct Lower {
    ~Lower() { AuthSession::handling = false; }
  } lower;

  SharedPreferences& prefs = SharedPreferences::instance();
  for (const char* key :
       {prefs::kDoctorId, prefs::kLoggedIn, prefs::kUserName, prefs::kUserProfile})
    prefs.remove(QString::fromLatin1(key));

  // The refused doctor's page state goes as with the logout button.
  if (AppStores::instance().created<DriveProvider>())
    AppStores::instance().get<DriveProvider>().resetSessionState();

  ui::Navigator* navigator = navigatorKey.data();
  if (!navigator || !loginRoute) co_return;
  ui::Route* route = navigator->pushAndRemoveAll(loginRoute());
  QPointer<ui::Route> guard(route);
  if (guard && !guard->isFinished()) co_await qCoro(route, &ui::Route::finished);
}

}  // namespace vexo
