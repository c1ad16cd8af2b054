#include "view/routes.h"

#include "view/home/shell/desktop_main_view.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/splash.h"

namespace vexo::routes {

QWidget* makeSplash() { return new Splash; }
QWidget* makeLogin() { return new DesktopLogin; }

QWidget* makeMainView() { return new DesktopMainView; }

}  // namespace vexo::routes
