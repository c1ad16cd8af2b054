// The audio recorder's registrant: its channels, served by the work library
// (audio_recorder_plugin.cpp), which is loaded at the first call.
#include <vexo_plugins/registrants.h>

#include "lazy_plugin.h"

void AudioRecorderPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::registerLazyPlugin(registrar, "audio_recorder_plugin_work",
                                   "AudioRecorderPluginWork",
                                   {"vexo/audio_recorder", "vexo/audio_recorder/level"});
}
