#include "services/platform/audio_recorder.h"

namespace vexo {

// Returns the one factory shared by the whole process, created on the first call.
AudioRecorderSource& audioRecorderSource() {
  static AudioRecorderSource factory;
  return factory;
}

}  // namespace vexo
