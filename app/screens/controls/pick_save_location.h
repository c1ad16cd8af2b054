#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vexo::file_preview {

// Asks where to save a file, starting from `suggestedName`: the chosen
// path, or none when the user cancels. When the save dialog itself fails,
// "pickSaveLocationSafe error: <why>" goes to standard output and the
// answer is a free name in the Documents folder ("name (1).ext" when
// "name.ext" is taken): an existing file is never overwritten.
QCoro::Task<std::optional<QString>> pickSaveLocationSafe(QString suggestedName);

}  // namespace vexo::file_preview
