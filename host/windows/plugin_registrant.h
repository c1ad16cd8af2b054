// Registration of the native plug-ins with the UI engine.
#ifndef VEXO_HOST_WINDOWS_PLUGIN_REGISTRANT_H_
#define VEXO_HOST_WINDOWS_PLUGIN_REGISTRANT_H_

#include <ui_engine/ui_engine.h>

// Hands each of the twelve plug-ins, in a fixed order, the engine's registrar
// for its name. Results are not examined and nothing is retried.
void RegisterAllPlugins(UiEngineRef engine);

#endif  // VEXO_HOST_WINDOWS_PLUGIN_REGISTRANT_H_
