#include "services/audio/audio_temp_files.h"

#include <QDir>

namespace vexo {

QString audioTempDirectory() { return QDir::tempPath(); }

void removeAudioLeftovers() {}

}  // namespace vexo
