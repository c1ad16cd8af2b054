// The SQLite plug-in's registrant: its channel, served by the work library
// (sqlite_library_plugin.cpp), which is loaded with SQLite at the first call.
#include <vexo_plugins/registrants.h>

#include "lazy_plugin.h"

void SqliteLibraryPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::registerLazyPlugin(registrar, "sqlite_library_plugin_work",
                                   "SqliteLibraryPluginWork", {"vexo/sqlite"});
}
