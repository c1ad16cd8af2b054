/*
 * Copies one file in chunks into a hidden temporary file beside the destination, then renames that
 * file over the destination in a single step. On Linux each chunk first tries an in-kernel copy.
 * Once the kernel reports it cannot copy between the two files, that chunk and every later one are
 * read and written through a buffer. The Hooks are consulted around every chunk: the stop flag
 * before each chunk and once more before the rename, beforeChunk before each chunk and onChunk
 * after it with the running total.
 */
#include "services/storage/background_file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_LINUX
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "utils/exception.h"

namespace vexo::background_copy {

namespace {

// Built from UTF-16 text, so the path does not depend on the local 8-bit encoding.
std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

void checkStop(const Hooks& hooks) {
  if (hooks.stop && hooks.stop->load()) throw Exception(QStringLiteral("Copy stopped"));
}

QString reason(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message()); }

#ifdef Q_OS_LINUX
// In-kernel copy of the next `length` bytes; -1 when the kernel cannot copy
// between these two files (the caller then reads and writes itself).
qint64 kernelCopy(int in, int out, qint64 length) {
  // Null offsets use and advance each descriptor's own file position, so successive chunks
  // continue where the last one stopped; 0 means the source is at its end.
  ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(length), 0);
  if (n >= 0) return n;
  if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
      errno == EBADF || errno == EPERM)
    return -1;
  // Any other errno is a real failure, which the caller reports with strerror(errno), so nothing
  // may touch errno between this return and that call.
  return -2;
}
#endif

}  // namespace

bool sameEntry(const QString& a, const QString& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), ec);
  // An error, such as a path that does not exist, counts as different whatever equivalent
  // returned.
  return !ec && same;
}

qint64 copyFile(const QString& source, const QString& destination, const Hooks& hooks) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw Exception(
        QStringLiteral("Cannot open file, path = '%1' (%2)").arg(source, in.errorString()));

  const QFileInfo destInfo(destination);
  const QString folder = destInfo.absolutePath();
  if (!QDir().mkpath(folder))
    throw Exception(QStringLiteral("Cannot create directory, path = '%1'").arg(folder));

  // Hidden, so that listings of the folder do not show the half-made file.
  QTemporaryFile out(QDir(folder).filePath(QLatin1Char('.') + destInfo.fileName() +
                                           QStringLiteral(".XXXXXX.part")));
  if (!out.open())
    throw Exception(
        QStringLiteral("Cannot create file, path = '%1' (%2)").arg(destination, out.errorString()));

  // A chunk size of zero or below becomes 1, so each pass can still make progress.
  const qint64 chunk = qMax<qint64>(1, hooks.chunkSize);
  qint64 written = 0;
  bool kernel = hooks.allowSystemCopy;
  std::vector<char> buffer;
  for (;;) {
    checkStop(hooks);
    if (hooks.beforeChunk) hooks.beforeChunk(source);
    qint64 n = -1;
#ifdef Q_OS_LINUX
    if (kernel) {
      n = kernelCopy(in.handle(), out.handle(), chunk);
      // -1 turns the kernel way off for this and every later chunk; n stays -1, so the branch
      // below copies this same chunk.
      if (n == -1) kernel = false;
      if (n == -2)
        throw Exception(QStringLiteral("Cannot copy file, path = '%1' (%2)")
                            .arg(source, QString::fromLocal8Bit(strerror(errno))));
    }
#else
    kernel = false;
#endif
    if (!kernel) {
      // Allocated once and capped at 16 MiB: with the default 4 MiB chunk the buffer is 4 MiB, and
      // a 64 MiB chunk is read 16 MiB at a time.
      if (buffer.empty()) buffer.resize(size_t(qMin<qint64>(chunk, 16 * 1024 * 1024)));
      // Continue where the kernel copy left off, if it made any progress.
      if (!in.seek(written) || !out.seek(written))
        throw Exception(
            QStringLiteral("Cannot read file, path = '%1' (%2)").arg(source, in.errorString()));
      n = in.read(buffer.data(), qint64(buffer.size()));
      if (n < 0)
        throw Exception(
            QStringLiteral("Cannot read file, path = '%1' (%2)").arg(source, in.errorString()));
      if (n > 0 && out.write(buffer.data(), n) != n)
        throw Exception(QStringLiteral("Cannot write file, path = '%1' (%2)")
                            .arg(destination, out.errorString()));
    }
    // Zero bytes from either way means the source is exhausted.
    if (n == 0) break;
    written += n;
    if (hooks.onChunk) hooks.onChunk(written);
  }
  if (!out.flush())
    throw Exception(
        QStringLiteral("Cannot write file, path = '%1' (%2)").arg(destination, out.errorString()));
  // The copy keeps the source's permissions, with owner read and write always added.
  out.setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  const QString temporary = out.fileName();
  out.close();
  in.close();
  // A stop here still leaves the destination untouched, because auto-remove is on and the
  // temporary file is deleted with the QTemporaryFile.
  checkStop(hooks);

  // Replace the destination in one step.
  out.setAutoRemove(false);
  std::error_code ec;
  std::filesystem::rename(fsPath(temporary), fsPath(destination), ec);
  if (ec) {
    // Auto-remove is already off, so the temporary file is deleted by hand before throwing.
    QFile::remove(temporary);
    throw Exception(QStringLiteral("Cannot rename file to '%1' (%2)").arg(destination, reason(ec)));
  }
  return written;
}

}  // namespace vexo::background_copy
