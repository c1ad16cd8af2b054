/*
 * Registers every native plug-in with the engine by walking a fixed table of registrar names and
 * registration functions.
 */
#include "plugin_registrant.h"

#include <vexo_plugins/registrants.h>

namespace {

// One table row: the name the engine's registrar is looked up by, and the plug-in function that
// receives that registrar.
struct PluginEntry {
  const char* registrar_name;
  void (*register_with_registrar)(UiPluginRegistrarRef registrar);
};

// The order in which the plug-ins are registered.
constexpr PluginEntry kPlugins[] = {
    {"NetworkStatusPlugin", NetworkStatusPluginRegisterWithRegistrar},
    {"FileDialogsPlugin", FileDialogsPluginRegisterWithRegistrar},
    {"CloudAuthPlugin", CloudAuthPluginRegisterWithRegistrar},
    {"CloudCorePlugin", CloudCorePluginRegisterWithRegistrar},
    {"CloudStoragePlugin", CloudStoragePluginRegisterWithRegistrar},
    {"SecretStorePlugin", SecretStorePluginRegisterWithRegistrar},
    {"PdfRenderPlugin", PdfRenderPluginRegisterWithRegistrar},
    {"PermissionsPlugin", PermissionsPluginRegisterWithRegistrar},
    {"AudioRecorderPlugin", AudioRecorderPluginRegisterWithRegistrar},
    {"SharePlugin", SharePluginRegisterWithRegistrar},
    {"SqliteLibraryPlugin", SqliteLibraryPluginRegisterWithRegistrar},
    {"BrowserLaunchPlugin", BrowserLaunchPluginRegisterWithRegistrar},
};

}  // namespace

void RegisterAllPlugins(UiEngineRef engine) {
  for (const PluginEntry& plugin : kPlugins) {
    // The registrar is looked up per row and handed on as returned, one plug-in after another in
    // table order.
    plugin.register_with_registrar(UiEngineGetPluginRegistrar(engine, plugin.registrar_name));
  }
}
