#include "view/audio/voice_note_notices.h"

#include <QWidget>

#include "controller/audio_processing_manager.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"

namespace vexo::voice_note_notices {

void follow(QWidget* view) {
  AppStores& stores = AppStores::instance();
  if (!stores.provided<AudioProcessingManager>()) return;
  AudioProcessingManager& audio = stores.get<AudioProcessingManager>();
  // A notice of a key takes the place of the one before it: what was said
  // of a note while it was kept goes once it has been sent.
  QObject::connect(
      &audio, &AudioProcessingManager::notice, view,
      [view](AudioProcessingManager::Notice kind, const QString& text, const QString& key) {
        switch (kind) {
          case AudioProcessingManager::Notice::kept:
            messages::statusSnackBar(view, text, messages::SnackKind::failure,
                                     messages::kUntilDismissed, key);
            break;
          case AudioProcessingManager::Notice::sent:
            messages::statusSnackBar(view, text, messages::SnackKind::success, kSentMs, key);
            break;
          case AudioProcessingManager::Notice::saved:
            messages::statusSnackBar(view, text, messages::SnackKind::success, kSavedMs, key);
            break;
        }
      });
  QObject::connect(&audio, &AudioProcessingManager::noticeWithdrawn, view,
                   [view](const QString& key) { messages::withdrawStatus(view, key); });
}

}  // namespace vexo::voice_note_notices
