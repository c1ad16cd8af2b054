#pragma once

#include <QString>
#include <mutex>

#include "utils/files/file_replace.h"

namespace vexo {

// A folder of the app's own records in its data folder ("<AppData>/<name>"),
// which tests, and helper processes run by tests, point elsewhere.
class AppDataFolder {
 public:
  explicit AppDataFolder(QString name) : name_(std::move(name)) {}
  AppDataFolder(const AppDataFolder&) = delete;
  AppDataFolder& operator=(const AppDataFolder&) = delete;

  void set(const QString& folder);
  // Where the folder is; empty when the app has no data folder.
  QString path() const;
  // The folder, made when missing and narrowed to owner-only rights; empty
  // when it cannot be made or is a link.
  QString ready() const;

 private:
  QString pathLocked() const;

  const QString name_;
  mutable std::mutex mutex_;
  mutable QString folder_;
  mutable QString made_;
};

// A path as the file system calls take it.
file_replace::NativePath nativePath(const QString& path);

}  // namespace vexo
