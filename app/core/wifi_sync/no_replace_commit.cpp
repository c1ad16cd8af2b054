#include "wifi_sync/no_replace_commit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "utils/files/atomic_file.h"
#include "utils/files/file_replace.h"
#include "wifi_sync/download_writer.h"
#include "wifi_sync/sync_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace vexo {
namespace {

#ifdef _WIN32
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString lastError() { return qt_error_string(int(::GetLastError())); }

bool forceToDisk(const QString& path, QString* error) {
  const HANDLE handle =
      ::CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = lastError();
    return false;
  }
  const bool flushed = ::FlushFileBuffers(handle);
  if (!flushed) *error = lastError();
  ::CloseHandle(handle);
  return flushed;
}

// 0, or the system's code; `taken` when an entry has the name.
int placeAt(const QString& from, const QString& to, bool* taken) {
  const std::wstring source = native(from);
  // The temporary file is hidden; the file the user sees is not.
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
    ::SetFileAttributesW(source.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
  if (::MoveFileExW(source.c_str(), native(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const int code = int(::GetLastError());
  *taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  return code != 0 ? code : ERROR_GEN_FAILURE;
}
#else
QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString lastError() { return qt_error_string(errno); }

bool forceToDisk(const QString& path, QString* error) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = lastError();
    return false;
  }
  struct stat info {};
  bool forced = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                ::fchmod(fd, mode_t(AtomicFile::newFileMode())) == 0 && ::fsync(fd) == 0;
  if (!forced) *error = errno != 0 ? lastError() : QStringLiteral("not a plain file");
  ::close(fd);
  return forced;
}

int placeAt(const QString& from, const QString& to, bool* taken) {
  const QByteArray source = native(from);
  const QByteArray target = native(to);
  if (::link(source.constData(), target.constData()) == 0) return 0;
  int code = errno;
#ifdef Q_OS_LINUX
  if (code != EEXIST && ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                                    RENAME_NOREPLACE) == 0)
    return 0;
  if (code != EEXIST) code = errno;
#endif
  *taken = code == EEXIST;
  return code;
}
#endif

}  // namespace

QString commitWithoutReplacing(AtomicFile& file, const std::function<QString(int n)>& nameAt,
                               int names, std::vector<std::shared_ptr<void>>* holds,
                               QString* error) {
  const QString temporary = file.temporaryPath();
  if (temporary.isEmpty()) {
    *error = QStringLiteral("the file is not written");
    return {};
  }
  if (!forceToDisk(temporary, error)) {
    file.discard();
    return {};
  }
  QString placed;
  for (int n = 0; n < names && placed.isEmpty(); ++n) {
    const QString name = nameAt(n);
    // The first name is held already (chosen when the file was begun).
    if (n > 0) {
      const QFileInfo there(name);
      if (there.exists() || there.isSymLink()) continue;
      std::shared_ptr<void> hold = DownloadWriter::reserve(sync_paths::localFileKey(name));
      if (!hold) continue;
      holds->push_back(std::move(hold));
    }
    bool taken = false;
    if (const int code = placeAt(temporary, name, &taken); code == 0)
      placed = name;
    else if (!taken) {
      *error = qt_error_string(code);
      file.discard();
      return {};
    }
  }
  if (placed.isEmpty()) {
    *error = QStringLiteral("no free name beside %1").arg(nameAt(0));
    file.discard();
    return {};
  }
  // The temporary name goes (when it was not moved).
  file.discard();
  const int code = file_replace::syncFolder(
#ifdef _WIN32
      native(QFileInfo(placed).absolutePath())
#else
      native(QFileInfo(placed).absolutePath()).toStdString()
#endif
  );
  if (code != 0) {
    *error = QStringLiteral("the folder could not be forced to the disk: ") + qt_error_string(code);
    return placed;  // there, not yet durable
  }
  return placed;
}

}  // namespace vexo
