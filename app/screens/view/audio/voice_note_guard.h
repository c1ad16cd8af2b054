#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace ui {
class Navigator;
}

namespace vexo::voice_note_guard {

// Keeps the user from losing sight of voice notes that are not stored yet:
// the logout and closing the window ask first while the audio store holds
// unstored notes, or while a recorder screen is recording ("Cancel" keeps
// the session and the window), each time afresh. What is not stored stays in
// the doctor's voice-notes folder either way and is sent again at the next
// start; the question says so (a recording still running is discarded, and
// the question says that). A forced logout asks nothing: a recording still
// running is stopped and kept as a voice note.

// Asks over `navigator`; true when the user goes on (or nothing is
// unstored). `confirmLabel`: "Logout" or "Close".
QCoro::Task<bool> confirmLeaving(ui::Navigator* navigator, QString confirmLabel);

// Makes the voice notes and the recorders over `navigator` holders of
// pending work (PendingWork), asked by the window's close, the logout and
// the forced logout.
void install(ui::Navigator* navigator);

// The dialog's title and text (tests find them).
QString title();
QString text();
QString recordingText();

}  // namespace vexo::voice_note_guard
