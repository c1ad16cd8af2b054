#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "services/media/audio_playback.h"

namespace vexo::audio_playback {

// The folder the module is loaded from: the start-up names the app's data
// folder (where the app library lies). Without it (tests, tools) it is the
// data folder of the bundle that VEXO_BUNDLE_DIR names, else the program's
// own folder.
void setModuleFolder(const QString& folder);
QString modulePath();

// The module, loaded with Qt Multimedia on a worker at the first call and
// kept for the process; null when it cannot be loaded (the reason is logged
// once). Calls made while it loads wait for the same load.
QCoro::Task<const Module*> load();

}  // namespace vexo::audio_playback
