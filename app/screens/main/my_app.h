#pragma once

#include <ui_engine/ui_app.h>

namespace vexo {

class NetworkManager;

// The root: provides the app-wide stores over the application shell, whose
// first screen is the splash screen, and shows the screens that the
// session's changes lead to.
class MyApp {
 public:
  explicit MyApp(NetworkManager* networkManager) : networkManager_(networkManager) {}
  // Registers the stores' factories (none is created yet).
  void provideStores();
  // Provides the stores and runs the shell; returns the navigator.
  ui::Navigator* run();
  // Turns the session's changes into routes on the app's navigator
  // (AuthSession::navigatorKey): signed in, the main view as the only
  // screen; signed out by "Logout", the splash screen; by a refused token,
  // a fresh sign-in screen with every other route removed. Needs the stores
  // provided; calling it again replaces the earlier subscription.
  static void followSession();

 private:
  NetworkManager* networkManager_;
};

}  // namespace vexo
