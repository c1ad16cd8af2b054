// Interface first: the chooser lands with the preview work.
#include "controls/pick_save_location.h"

#include "services/platform/file_dialogs.h"

namespace vexo::file_preview {

QCoro::Task<std::optional<QString>> pickSaveLocationSafe(QString suggestedName) {
  co_return co_await FileDialogs::getSavePath(std::move(suggestedName));
}

}  // namespace vexo::file_preview
