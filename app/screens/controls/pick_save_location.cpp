#include "controls/pick_save_location.h"

#include <QStandardPaths>
#include <cstdio>

#include "services/platform/file_dialogs.h"
#include "utils/exception.h"
#include "utils/free_file_name.h"

namespace vexo::file_preview {

QCoro::Task<std::optional<QString>> pickSaveLocationSafe(QString suggestedName) {
  QString why;
  try {
    co_return co_await FileDialogs::getSavePath(suggestedName);
  } catch (const std::exception& e) {
    why = describeFailure(e);
  }
  std::printf("pickSaveLocationSafe error: %s\n", why.toLocal8Bit().constData());
  std::fflush(stdout);
  // No dialog to ask with: a name in the Documents folder that no file has
  // yet, so nothing the user keeps there is overwritten.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  co_return free_file_name::freePath(documents, suggestedName);
}

}  // namespace vexo::file_preview
