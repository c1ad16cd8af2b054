// Stand-ins of the three cloud plug-ins that are compiled into the program:
// each registration entry records the registrar it was given.
#include <vexo_plugins/registrants.h>

#include "test_log.h"

void CloudAuthPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  TestLog("plugin_registered", "CloudAuthPlugin " + PointerText(registrar));
}

void CloudCorePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  TestLog("plugin_registered", "CloudCorePlugin " + PointerText(registrar));
}

void CloudStoragePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  TestLog("plugin_registered", "CloudStoragePlugin " + PointerText(registrar));
}
