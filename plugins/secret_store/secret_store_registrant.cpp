// The secret store's registrant: its channel, served by the work library
// (secret_store_plugin.cpp), which is loaded with QtKeychain at the first call.
#include <vexo_plugins/registrants.h>

#include "lazy_plugin.h"

void SecretStorePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::registerLazyPlugin(registrar, "secret_store_plugin_work", "SecretStorePluginWork",
                                   {"vexo/secret_store"});
}
