// Owns the UI engine's view controller for one window.
//
// Creating it starts an engine on the project and loads the app library; the
// engine draws into a child window (the view). Destroying it shuts down the
// engine, the app and the plug-ins registered with it.
#ifndef VEXO_HOST_WINDOWS_ENGINE_VIEW_CONTROLLER_H_
#define VEXO_HOST_WINDOWS_ENGINE_VIEW_CONTROLLER_H_

#include <ui_engine/ui_engine.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "engine_project.h"

class EngineViewController {
 public:
  // `width` and `height` are physical pixels. When the engine cannot be
  // created or started, engine() and view() are null.
  EngineViewController(int width, int height, const EngineProject& project);
  ~EngineViewController();

  EngineViewController(const EngineViewController&) = delete;
  EngineViewController& operator=(const EngineViewController&) = delete;

  UiEngineRef engine() const;
  UiViewRef view() const;

  // Offers a message of the top-level window to the engine. Holds the result
  // to return from the window procedure when the engine handled it.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

  // Asks the engine for a frame even if nothing changed.
  void ForceRedraw();

 private:
  // The engine reads the project through these for as long as it runs.
  EngineProject project_;
  std::vector<const char*> arguments_;
  UiViewControllerRef controller_ = nullptr;
};

#endif  // VEXO_HOST_WINDOWS_ENGINE_VIEW_CONTROLLER_H_
