/*
 * Works out an app data subfolder lazily under a mutex and makes it on demand with owner-only
 * rights. It remembers the last folder made, so later ready calls return at once.
 */
#include "utils/files/app_data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vexo {

void AppDataFolder::set(const QString& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
}

QString AppDataFolder::pathLocked() const {
  if (folder_.isEmpty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Stays empty when the platform gives no data location, so the lookup is tried again on the
    // next call.
    if (!data.isEmpty()) folder_ = data + QLatin1Char('/') + name_;
  }
  return folder_;
}

QString AppDataFolder::path() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return pathLocked();
}

QString AppDataFolder::ready() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const QString folder = pathLocked();
  if (folder.isEmpty() || folder == made_) return folder;
  const QFileInfo info(folder);
  if (info.isSymLink() || (!info.isDir() && !QDir().mkpath(folder))) return {};
  // Checked again after mkpath, since the path may have turned into a link or a non-folder in the
  // meantime.
  if (QFileInfo(folder).isSymLink() || !QFileInfo(folder).isDir()) return {};
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  made_ = folder;
  return folder;
}

file_replace::NativePath nativePath(const QString& path) {
#ifdef _WIN32
  return QDir::toNativeSeparators(path).toStdWString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace vexo
