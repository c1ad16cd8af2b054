#include "view/audio/voice_note_guard.h"

#include <ui_engine/ui_app.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include "controller/audio_processing_manager.h"
#include "controller/session.h"
#include "controls/app_confirm_dialog.h"
#include "controls/route_end.h"
#include "utils/app_stores.h"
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

// Asks once when the navigator's window is closed while notes are unstored;
// a yes closes it for real. (The window is the host's: it is looked up at
// each close, the navigator being placed in it after the app starts.)
class CloseGuard : public QObject {
 public:
  explicit CloseGuard(ui::Navigator* navigator) : QObject(navigator), navigator_(navigator) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    // Null while the navigator is being destroyed (its window closes then).
    ui::Navigator* navigator = qobject_cast<ui::Navigator*>(navigator_.data());
    if (!navigator || watched != navigator->window() || allowed_ || !somethingToLose(navigator))
      return false;
    event->ignore();
    if (!asking_) ask(navigator, navigator->window());
    return true;
  }

 private:
  QCoro::Task<void> ask(ui::Navigator* navigator, QPointer<QWidget> window) {
    QPointer<CloseGuard> self(this);
    asking_ = true;
    const bool go = co_await confirmLeaving(navigator, QStringLiteral("Close"));
    if (!self) co_return;
    asking_ = false;
    if (!go || !window) co_return;
    allowed_ = true;
    window->close();
  }

  QPointer<QWidget> navigator_;
  bool asking_ = false;
  bool allowed_ = false;
};

}  // namespace

QString title() { return QStringLiteral("Voice notes not stored yet"); }

QString text() {
  return QStringLiteral(
      "Some voice notes are not stored in their folders yet. They stay on this computer and are "
      "sent again the next time you open Vexo.");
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
  QPointer<ui::Navigator> nav(navigator);
  if (AppStores::instance().provided<Session>())
    AppStores::instance().get<Session>().setLogoutCheck([nav]() -> QCoro::Task<bool> {
      return confirmLeaving(nav.data(), QStringLiteral("Logout"));
    });
  QCoreApplication::instance()->installEventFilter(new CloseGuard(navigator));
}

}  // namespace vexo::voice_note_guard
