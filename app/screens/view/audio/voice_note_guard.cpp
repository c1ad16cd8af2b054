#include "view/audio/voice_note_guard.h"

#include <ui_engine/ui_app.h>

#include <QList>
#include <QPointer>
#include <QPushButton>

#include "controller/audio_processing_manager.h"
#include "controls/app_confirm_dialog.h"
#include "controls/route_end.h"
#include "utils/app_stores.h"
#include "utils/pending_work.h"
#include "view/audio/audio_recording_screen.h"

namespace vexo::voice_note_guard {
namespace {

bool unstoredNotes() {
  AppStores& stores = AppStores::instance();
  return stores.created<AudioProcessingManager>() &&
         stores.get<AudioProcessingManager>().hasUnstoredNotes();
}

// Whether a recorder screen over `navigator` is recording (or paused).
bool recordingOpen(const QWidget* navigator) {
  if (!navigator) return false;
  for (const AudioRecordingScreen* screen : navigator->findChildren<AudioRecordingScreen*>())
    if (screen->isRecording() || screen->isPaused()) return true;
  return false;
}

bool somethingToLose(const QWidget* navigator) {
  return recordingOpen(navigator) || unstoredNotes();
}

// Under a forced logout nobody is asked: the session ends whatever the
// answer. A recording still running is stopped and handed on as after
// Stop and "Complete", so that it waits in the doctor's folder for the next
// start rather than being discarded.
QCoro::Task<bool> keepRecordings(QPointer<QWidget> navigator) {
  if (!navigator) co_return true;
  QList<QPointer<AudioRecordingScreen>> recording;
  for (AudioRecordingScreen* screen : navigator->findChildren<AudioRecordingScreen*>())
    if (screen->isRecording() || screen->isPaused()) recording.append(screen);
  for (const QPointer<AudioRecordingScreen>& screen : recording) {
    if (!screen) continue;
    co_await screen->_stop();
    if (screen && screen->canComplete()) screen->_complete();
  }
  co_return true;
}

}  // namespace

QString title() { return QStringLiteral("Voice notes not stored yet"); }

QString text() {
  // The same words as the notice of a kept note: true after a close and
  // after a logout alike.
  return QStringLiteral(
             "Some voice notes are not stored in their folders yet. They stay on this computer "
             "and are sent %1.")
      .arg(AudioProcessingManager::whenSentAgain());
}

QString recordingText() {
  return QStringLiteral("A voice note is still being recorded. Leaving now discards it.");
}

QCoro::Task<bool> confirmLeaving(ui::Navigator* navigator, QString confirmLabel) {
  const bool recording = recordingOpen(navigator);
  if (!recording && !unstoredNotes()) co_return true;
  if (!navigator) co_return false;
  auto* dialog =
      new AppConfirmDialog({title(), recording ? recordingText() : text(), {}, confirmLabel},
                           Icon::logout, {}, {ConfirmLook::centered});
  dialog->setObjectName(QStringLiteral("VoiceNotesNotStoredDialog"));
  const ConfirmOutcome outcome = co_await AppConfirmDialog::open(navigator, dialog, false);
  co_return outcome.kind == ConfirmOutcome::Kind::done;
}

void install(ui::Navigator* navigator) {
  // Null while the navigator is being destroyed (its window closes then).
  QPointer<QWidget> nav(navigator);
  PendingWork::add(
      navigator, [nav] { return somethingToLose(nav.data()); },
      [nav](PendingWork::Reason reason) -> QCoro::Task<bool> {
        if (reason == PendingWork::Reason::forcedLogout) co_return co_await keepRecordings(nav);
        auto* navigator = qobject_cast<ui::Navigator*>(nav.data());
        if (!navigator) co_return true;
        const PendingWork::WaitingForUser asking;
        co_return co_await confirmLeaving(navigator, reason == PendingWork::Reason::logout
                                                         ? QStringLiteral("Logout")
                                                         : QStringLiteral("Close"));
      });
}

}  // namespace vexo::voice_note_guard
