#include "view/routes.h"

#include "utils/bundled_fonts.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/init_screen/desktop_login.h"
#include "view/init_screen/splash.h"

namespace vexo::routes {

QWidget* makeSplash() { return new Splash; }
// The screens with text wait for the bundled fonts (registered on a worker
// at start-up) so that they never lay out with a substitute.
QWidget* makeLogin() {
  bundled_fonts::waitUntilRegistered();
  return new DesktopLogin;
}

QWidget* makeMainView() {
  bundled_fonts::waitUntilRegistered();
  return new DesktopMainView;
}

}  // namespace vexo::routes
