// The top-level window that hosts the UI engine's view.
//
// When its native window exists it starts the engine on the project, registers
// the plug-ins, makes the engine's view its content and asks for a first frame;
// the window is shown once that frame has been drawn. The engine sees every
// message of the window first. Destroying the window shuts the engine down.
#ifndef VEXO_HOST_WINDOWS_ENGINE_WINDOW_H_
#define VEXO_HOST_WINDOWS_ENGINE_WINDOW_H_

#include <memory>

#include "engine_project.h"
#include "engine_view_controller.h"
#include "win32_window.h"

class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnWindowCreated() override;
  void OnWindowDestroyed() override;

 private:
  EngineProject project_;
  std::unique_ptr<EngineViewController> engine_controller_;
};

// The engine's next-frame callback: shows `window`, an EngineWindow, normal.
void ShowOnFirstFrame(void* window);

#endif  // VEXO_HOST_WINDOWS_ENGINE_WINDOW_H_
