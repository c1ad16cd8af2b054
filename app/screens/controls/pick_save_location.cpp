#include "controls/pick_save_location.h"

#include <QStandardPaths>

#include "services/platform/file_dialogs.h"
#include "utils/exception.h"
#include "utils/free_file_name.h"
#include "utils/log.h"

namespace vexo::file_preview {

QCoro::Task<std::optional<QString>> pickSaveLocationSafe(QString suggestedName) {
  QString why;
  try {
    co_return co_await FileDialogs::getSavePath(suggestedName);
  } catch (const std::exception& e) {
    why = describeFailure(e);
  }
  log(lcUi(), QStringLiteral("pickSaveLocationSafe error: ") + why);
  // No dialog to ask with: a name in the Documents folder that no file has
  // yet, so nothing the user keeps there is overwritten.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  co_return free_file_name::freePath(documents, suggestedName);
}

}  // namespace vexo::file_preview
