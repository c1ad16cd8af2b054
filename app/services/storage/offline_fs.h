#pragma once

#include <QStringList>

namespace vexo::offline_fs {

// Removes each path with everything below it, one after another. A link is
// removed itself and never followed into what it points to. A path that
// cannot be removed does not stop the others; gives their errors.
QStringList removeEntries(const QStringList& paths);

}  // namespace vexo::offline_fs
