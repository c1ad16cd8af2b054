// A plug-in that the program registers as it starts, but whose work, with
// the libraries that work links, is loaded when the app first calls it.
//
// Such a plug-in is two libraries. The one the program links (the
// registrant) only calls registerLazyPlugin() with the base name of the work
// library, the work library's entry and the plug-in's channels. The work
// library registers its handlers as any plug-in does and exports the entry:
//
//   VEXO_LAZY_PLUGIN_ENTRY(AudioRecorderPluginWork, registerHandlers)
//
// The first message on any of the channels loads the work library from the
// registrant's own folder (lib<name>.so; <name>.dll on Windows); its handlers
// take the channels over and the message goes on to its handler, so callers
// see the plug-in as if it had been loaded at start-up. When the library
// cannot be loaded, its channels are dropped: that message and every later
// one are answered as for a plug-in that is not there.
#ifndef VEXO_PLUGIN_LAZY_PLUGIN_H_
#define VEXO_PLUGIN_LAZY_PLUGIN_H_

#include <ui_engine/ui_engine.h>
#include <vexo_plugins/registrants.h>

#include <initializer_list>

#include "plugin_channel.h"

namespace vexo::plugin {

// The work library's entry: registers its handlers through `install`.
using LazyPluginEntry = void (*)(UiPluginRegistrarRef registrar, ChannelInstall install,
                                 void* context);

// Registers `channels` for the work library `library` (a base name) with the
// entry `entry`. Call on the UI thread.
void registerLazyPlugin(UiPluginRegistrarRef registrar, const char* library, const char* entry,
                        std::initializer_list<const char*> channels);

}  // namespace vexo::plugin

// Exports `entry` from a work library: it runs `registerHandlers(registrar)`
// with the channels' callbacks going to the registrant.
#define VEXO_LAZY_PLUGIN_ENTRY(entry, registerHandlers)                                           \
  extern "C" VEXO_PLUGIN_EXPORT void entry(UiPluginRegistrarRef registrar,                        \
                                           vexo::plugin::ChannelInstall install, void* context) { \
    const vexo::plugin::ChannelRedirect redirect(install, context);                               \
    registerHandlers(registrar);                                                                  \
  }

#endif  // VEXO_PLUGIN_LAZY_PLUGIN_H_
