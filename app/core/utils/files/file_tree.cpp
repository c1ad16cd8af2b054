/*
 * Removes and flushes entries of the file system without following links. present counts a
 * dangling link as present because QFileInfo::exists follows the link and reports false for one.
 * removeTree works depth-first: a link is removed itself, a plain file directly, and a folder only
 * after all its entries have gone. syncToDisk opens the path and flushes it, throwing on failure.
 */
#include "utils/files/file_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "utils/exception.h"

namespace vexo::file_tree {

bool isLink(const QFileInfo& info) { return info.isSymLink() || info.isJunction(); }

bool isLink(const QString& path) { return isLink(QFileInfo(path)); }

bool present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || isLink(info);
}

bool removeTree(const QString& path, QString* error) {
  const QFileInfo info(path);
  // Nothing at the path counts as success, so removing the same path twice is not an error.
  if (!present(path)) return true;
  const auto fail = [error](const QString& what) {
    if (error) *error = what;
    return false;
  };
  if (isLink(info)) {
    // A file link goes with remove(), a folder link or junction on Windows
    // with rmdir().
    if (QFile::remove(path) || QDir().rmdir(path)) return true;
    return fail(QStringLiteral("Cannot remove link %1").arg(path));
  }
  if (!info.isDir()) {
    QFile file(path);
    if (file.remove()) return true;
    return fail(QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString()));
  }
  bool ok = true;
  QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    entries.next();
    // Keeps going after a failure so that the rest is still removed; `error` ends up holding the
    // last failure's message.
    if (!removeTree(entries.filePath(), error)) ok = false;
  }
  // A folder with an entry left cannot be removed, so rmdir is not tried.
  if (!ok) return false;
  if (!QDir().rmdir(path)) return fail(QStringLiteral("Cannot remove %1").arg(path));
  return true;
}

void syncToDisk(const QString& path) {
#ifdef Q_OS_WIN
  // A folder's entries are durable with its files' own flush there.
  if (QFileInfo(path).isDir()) return;
  QFile file(path);
  // ExistingOnly keeps the open from making an empty file at a missing path.
  if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) || _commit(file.handle()) != 0)
    throw Exception(QStringLiteral("Cannot flush %1 to the disk").arg(path));
#else
  // O_RDONLY opens a folder as well, so fsync here also flushes a folder's entries.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Exception(QStringLiteral("Cannot flush %1: %2").arg(path, qt_error_string(errno)));
  const int rc = ::fsync(fd);
  // Read before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (rc != 0)
    throw Exception(QStringLiteral("Cannot flush %1: %2").arg(path, qt_error_string(error)));
#endif
}

}  // namespace vexo::file_tree
