/*
 * Connects a Win32Window to the engine. OnWindowCreated builds the controller sized to the client
 * area, registers the plug-ins, adopts the engine's view as content and leaves showing the window
 * to the first frame. HandleMessage lets the engine answer first and otherwise falls back to the
 * base window. The controller is dropped when the window is destroyed or the object goes away.
 */
#include "engine_window.h"

#include "plugin_registrant.h"

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

// The controller is reset before the base destructor runs, so the engine shuts down while the
// native window still exists.
EngineWindow::~EngineWindow() { engine_controller_.reset(); }

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  // The engine may claim any message of the top-level window.
  if (engine_controller_ != nullptr) {
    if (std::optional<LRESULT> result =
            engine_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }

  // Reached only when the engine left WM_FONTCHANGE unhandled; after the fonts are reloaded the
  // message still goes to the base class.
  if (message == WM_FONTCHANGE && engine_controller_ != nullptr) {
    UiEngineReloadSystemFonts(engine_controller_->engine());
  }

  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

bool EngineWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) {
    return false;
  }

  // The client area is in physical pixels.
  const RECT frame = ClientRect();
  engine_controller_ = std::make_unique<EngineViewController>(frame.right - frame.left,
                                                              frame.bottom - frame.top, project_);
  // Returning false makes CreateNativeWindow report failure.
  if (engine_controller_->engine() == nullptr || engine_controller_->view() == nullptr) {
    return false;
  }

  // Plug-ins are registered before the first frame.
  RegisterAllPlugins(engine_controller_->engine());
  AttachContent(static_cast<HWND>(UiViewGetNativeWindow(engine_controller_->view())));

  // The window stays hidden until the engine has drawn something.
  UiEngineSetNextFrameCallback(engine_controller_->engine(), ShowOnFirstFrame, this);
  // A forced frame ensures the callback fires even if nothing else would draw.
  engine_controller_->ForceRedraw();
  return true;
}

void EngineWindow::OnWindowDestroyed() {
  if (engine_controller_ != nullptr) {
    engine_controller_ = nullptr;
  }
  Win32Window::OnWindowDestroyed();
}

void ShowOnFirstFrame(void* window) { static_cast<EngineWindow*>(window)->ShowNormal(); }
