#pragma once

class QWidget;

namespace vexo::voice_note_notices {

// Tells the user over `view`'s navigator, for as long as `view` lives, what
// the audio store says of the voice notes: a note kept on this computer
// stays on screen until the user closes it or it is no longer true (the
// note has been sent: that is told in its place, for a while); a new
// recording stored in its folder is told for a while.
void follow(QWidget* view);

// How long "sent" and "saved" stay.
inline constexpr int kSentMs = 10000;
inline constexpr int kSavedMs = 4000;

}  // namespace vexo::voice_note_notices
