// A stand-in app library ("app.so"): its default entry records which file it
// was loaded from.
#include <ui_engine/ui_engine.h>

#include "test_log.h"

extern "C" __declspec(dllexport) void ui_app_main(void) {
  TestLog("app_main", Utf8Of(ModulePathOf(reinterpret_cast<const void*>(&ui_app_main)).c_str()));
}
