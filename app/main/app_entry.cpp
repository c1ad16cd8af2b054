// The app library's entry: the engine calls it once, with no arguments.
#include "main/startup.h"

extern "C" __attribute__((visibility("default"))) void ui_app_main() { vexo::startup::main(); }
