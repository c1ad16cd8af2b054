#include "services/auth/auth_session.h"

#include <QCoro/QCoroSignal>

#include "controller/drive_provider.h"
#include "main/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/routes.h"

namespace vexo {

QPointer<ui::Navigator> AuthSession::navigatorKey;
bool AuthSession::handling = false;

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
  if (!navigator) co_return;
  ui::Route* route = navigator->pushAndRemoveAll(routes::makeLogin());
  QPointer<ui::Route> guard(route);
  if (guard && !guard->isFinished()) co_await qCoro(route, &ui::Route::finished);
}

}  // namespace vexo
