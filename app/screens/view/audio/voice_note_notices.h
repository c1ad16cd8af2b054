#pragma once

class QWidget;

namespace vexo::voice_note_notices {

// Tells the user over `view`'s navigator, for as long as `view` lives, what
// the audio store says of the voice notes: a note kept on this computer
// stays on screen until the user closes it; a kept note that has been sent
// is told for a while.
void follow(QWidget* view);

// How long "sent" stays.
inline constexpr int kSentMs = 10000;

}  // namespace vexo::voice_note_notices
