#include "view/routes.h"

#include "services/auth/auth_session.h"

#include "view/home/shell/desktop_main_view.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/splash.h"

namespace vexo::routes {

QWidget* makeSplash() { return new Splash; }
QWidget* makeLogin() { return new DesktopLogin; }

void installSessionRoutes() {
  AuthSession::loginRoute = &makeLogin;
  AuthSession::splashRoute = &makeSplash;
}
QWidget* makeMainView() { return new DesktopMainView; }

}  // namespace vexo::routes
