/*
 * Holds the one app-wide recorder factory, built on first use.
 */
#include "services/audio/audio_recorder.h"

namespace vexo {

AudioRecorderFactory& audioRecorderFactory() {
  static AudioRecorderFactory factory;
  return factory;
}

}  // namespace vexo
