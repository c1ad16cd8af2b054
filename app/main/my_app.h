#pragma once

#include <ui_engine/ui_app.h>

namespace vexo {

class NetworkManager;

// The root: provides the five app-wide stores over the application shell,
// whose first screen is the splash screen.
class MyApp {
 public:
  explicit MyApp(NetworkManager* networkManager) : networkManager_(networkManager) {}
  // Registers the stores' factories (none is created yet).
  void provideStores();
  // Provides the stores and runs the shell; returns the navigator.
  ui::Navigator* run();

 private:
  NetworkManager* networkManager_;
};

}  // namespace vexo
