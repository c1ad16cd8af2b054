#include "view/audio/voice_note_notices.h"

#include <QWidget>

#include "controller/audio_processing_manager.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"

namespace vexo::voice_note_notices {

void follow(QWidget* view) {
  AppStores& stores = AppStores::instance();
  if (!stores.provided<AudioProcessingManager>()) return;
  QObject::connect(&stores.get<AudioProcessingManager>(), &AudioProcessingManager::notice, view,
                   [view](AudioProcessingManager::Notice kind, const QString& text) {
                     if (kind == AudioProcessingManager::Notice::kept)
                       messages::statusSnackBar(view, text, messages::SnackKind::failure,
                                                messages::kUntilDismissed);
                     else
                       messages::statusSnackBar(view, text, messages::SnackKind::success, kSentMs);
                   });
}

}  // namespace vexo::voice_note_notices
