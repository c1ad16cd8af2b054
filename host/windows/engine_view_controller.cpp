/*
 * Wraps the engine's C view-controller API for one window. The constructor fills a project
 * description from its own copy of the project, creates an engine from it and hands that engine to
 * a new view controller. Every other method forwards to that controller, and does nothing or
 * returns null or nullopt when construction failed. The description's strings point into project_
 * and arguments_, so both members must stay unchanged while the controller lives.
 */
#include "engine_view_controller.h"

EngineViewController::EngineViewController(int width, int height, const EngineProject& project)
    : project_(project) {
  // The pointers come from project_'s own copy of the strings, not the caller's, so they stay
  // valid after the constructor returns.
  for (const std::string& argument : project_.entrypoint_arguments) {
    arguments_.push_back(argument.c_str());
  }
  UiEngineProject description = {};
  description.struct_size = sizeof(description);
  description.assets_path = project_.assets_path.c_str();
  description.icu_data_path = project_.icu_data_path.c_str();
  description.app_library_path = project_.app_library_path.c_str();
  description.entrypoint = project_.entrypoint.c_str();
  description.entrypoint_argc = static_cast<int>(arguments_.size());
  // With no arguments the engine gets a null argv rather than the storage of an empty vector.
  description.entrypoint_argv = arguments_.empty() ? nullptr : arguments_.data();
  description.gpu_preference = project_.gpu_preference;
  description.ui_thread_policy = project_.ui_thread_policy;

  UiEngineRef engine = UiEngineCreate(&description);
  // On failure controller_ stays null, which is what engine(), view() and the other methods test
  // for.
  if (engine == nullptr) {
    return;
  }
  // The controller takes the engine over, also when it fails.
  controller_ = UiViewControllerCreate(width, height, engine);
}

EngineViewController::~EngineViewController() {
  if (controller_ != nullptr) {
    UiViewControllerDestroy(controller_);
  }
}

UiEngineRef EngineViewController::engine() const {
  return controller_ != nullptr ? UiViewControllerGetEngine(controller_) : nullptr;
}

UiViewRef EngineViewController::view() const {
  return controller_ != nullptr ? UiViewControllerGetView(controller_) : nullptr;
}

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                      WPARAM wparam,
                                                                      LPARAM lparam) {
  if (controller_ == nullptr) {
    return std::nullopt;
  }
  intptr_t result = 0;
  if (UiViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                               &result)) {
    return static_cast<LRESULT>(result);
  }
  return std::nullopt;
}

void EngineViewController::ForceRedraw() {
  if (controller_ != nullptr) {
    UiViewControllerForceRedraw(controller_);
  }
}
