// A stand-in plug-in library: its registration entry records the registrar it
// was given. VEXO_STAND_IN_PLUGIN names the plug-in, e.g. FileDialogsPlugin.
#define VEXO_PLUGIN_IMPLEMENTATION
#include <vexo_plugins/registrants.h>

#include "test_log.h"

#define VEXO_STRINGIFY_(name) #name
#define VEXO_STRINGIFY(name) VEXO_STRINGIFY_(name)
#define VEXO_ENTRY_(name) name##RegisterWithRegistrar
#define VEXO_ENTRY(name) VEXO_ENTRY_(name)

void VEXO_ENTRY(VEXO_STAND_IN_PLUGIN)(UiPluginRegistrarRef registrar) {
  TestLog("plugin_registered",
          std::string(VEXO_STRINGIFY(VEXO_STAND_IN_PLUGIN)) + " " + PointerText(registrar));
}
