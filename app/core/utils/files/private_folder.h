#pragma once

#include <QFileInfo>
#include <QString>
#include <functional>

namespace vexo {

// The app's private temporary folders. The temporary directory is shared
// with other users and outlives the app, so each user gets a folder of
// their own ("<temp>/<name>-<uid>"; "<temp>/<name>" on Windows, where the
// temporary directory is the user's own), refused when it is a link or
// another user's and narrowed to owner-only rights, and each running app
// gets a folder inside it ("run-<pid>-<random>") that holds the lock file
// ".owner" for as long as the app runs: an open file's lock ends with its
// process, however that ends. A sweep removes only folders whose owner has
// ended, so two running apps never take each other's files.
class PrivateFolder {
 public:
  // `name`: the user folder's name under the temporary directory.
  explicit PrivateFolder(QString name);

  // The user's folder, made and checked at each call (tests change the
  // temporary directory). Throws when it cannot be used.
  QString userFolder() const;
  // This process's folder, made on first use and kept for the process.
  // Throws when it cannot be made.
  QString processFolder() const;
  // Removes what apps that have ended left in the user's folder: their run
  // folders, and loose entries that `looseIsStale` picks. This process's own
  // folder stays. Returns how many entries went; throws when the user's
  // folder cannot be used.
  int sweep(const std::function<bool(const QFileInfo&)>& looseIsStale) const;

  // The folder of the app's temporary files.
  static const PrivateFolder& app();

  // Makes `path` (with its missing parents) a folder that only the user can
  // open; throws when it cannot be made or is a link.
  static void makeOwnerOnly(const QString& path);

 private:
  QString name_;
};

// A new, empty folder inside this process's private folder, removed with
// what it holds when it goes; a crash leaves it to the next start's sweep.
class ScratchFolder {
 public:
  // Throws when the folder cannot be made.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  QString path() const { return path_; }
  QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

 private:
  QString path_;
};

}  // namespace vexo
