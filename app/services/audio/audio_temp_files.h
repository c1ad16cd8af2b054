#pragma once

#include <QString>

namespace vexo {

// The app's own temporary folder for voice notes and their transcripts and
// summaries (created when missing). Files leave it once the upload queue has
// stored them.
QString audioTempDirectory();

// Removes what an earlier run left in the audio temporary folder; called once
// at start.
void removeAudioLeftovers();

}  // namespace vexo
