// The app library's entry: the engine calls it once, with no arguments.
#include "main/startup.h"

#if defined(_WIN32)
#define VEXO_APP_ENTRY __declspec(dllexport)
#else
#define VEXO_APP_ENTRY __attribute__((visibility("default")))
#endif

extern "C" VEXO_APP_ENTRY void ui_app_main() { vexo::startup::main(); }
