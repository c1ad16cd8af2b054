/*
 * Removes each path through drive_path::removeTree and collects one error per failed path, so an
 * empty list means every removal succeeded.
 */
#include "services/storage/offline_fs.h"

#include "services/storage/drive_path_guard.h"

namespace vexo::offline_fs {

QStringList removeEntries(const QStringList& paths) {
  QStringList errors;
  for (const QString& path : paths) {
    QString error;
    if (!drive_path::removeTree(path, &error)) errors << error;
  }
  return errors;
}

}  // namespace vexo::offline_fs
