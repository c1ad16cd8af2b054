/*
 * Walks the candidate names from nameAt, reserving every name after the first through
 * DownloadWriter before retargeting the file to it. It stops at the first AtomicFile::commitNew
 * that succeeds, or at a failure that is not a name clash.
 */
#include "wifi_sync/no_replace_commit.h"

#include <QFileInfo>

#include "utils/files/atomic_file.h"
#include "wifi_sync/download_writer.h"
#include "wifi_sync/sync_paths.h"

namespace vexo {

QString commitWithoutReplacing(AtomicFile& file, const std::function<QString(int n)>& nameAt,
                               int names, std::vector<std::shared_ptr<void>>* holds,
                               QString* error) {
  for (int n = 0; n < names; ++n) {
    const QString name = nameAt(n);
    // The first name is held already (chosen when the file was begun).
    if (n > 0) {
      const QFileInfo there(name);
      // isSymLink catches a dangling link, for which exists() is false.
      if (there.exists() || there.isSymLink()) continue;
      std::shared_ptr<void> hold = DownloadWriter::reserve(sync_paths::localFileKey(name));
      if (!hold) continue;
      holds->push_back(std::move(hold));
      if (!file.retarget(name)) break;
    }
    if (file.commitNew()) return name;
    if (file.isCommitted()) {
      // There, not yet durable.
      *error = file.errorString();
      return name;
    }
    // Any failure but a taken name ends the search, and that failure's errorString becomes the
    // error.
    if (!file.targetTaken()) break;
  }
  *error = file.targetTaken() ? QStringLiteral("no free name beside %1").arg(nameAt(0))
                              : file.errorString();
  file.discard();
  return {};
}

}  // namespace vexo
