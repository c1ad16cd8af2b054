#include "utils/files/file_replace.h"

#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace vexo::file_replace {

#ifdef _WIN32

namespace {

// The one byte the writer's lock covers, far past any content: a lock on
// Windows keeps other handles from reading or writing what it covers.
OVERLAPPED lockedByte() {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

bool tryLock(HANDLE handle) {
  OVERLAPPED at = lockedByte();
  return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlock(HANDLE handle) {
  OVERLAPPED at = lockedByte();
  ::UnlockFileEx(handle, 0, 1, 0, &at);
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  return ::GetFileInformationByHandle(a, &ia) && ::GetFileInformationByHandle(b, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow), true};
}

FileId idOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return idOf(info);
}

// Whether the file is on its way out (a sweep removed it while it was open).
bool deletePending(HANDLE handle) {
  FILE_STANDARD_INFO info{};
  return !::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) ||
         info.DeletePending;
}

// Takes the writer's lock on the file just made (`made`) through a handle
// of its own. False when a sweep took the file first.
bool lockNewFile(const NativePath& path, HANDLE made, Lock* lock) {
  *lock = kNoLock;
  const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return !deletePending(made);  // else unlocked
  if (!tryLock(held)) {
    const DWORD why = ::GetLastError();
    ::CloseHandle(held);
    // Taken: a sweep holds it. Any other failure: a file system without
    // locks, and the file is kept unlocked.
    return why != ERROR_LOCK_VIOLATION && !deletePending(made);
  }
  if (!sameFile(made, held) || deletePending(held)) {
    unlock(held);
    ::CloseHandle(held);
    return false;
  }
  *lock = Lock(held);
  return true;
}

}  // namespace

int replace(const NativePath& source, const NativePath& target) {
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
    ::SetFileAttributesW(source.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const int code = int(::GetLastError());
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(source.c_str(), attributes);
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

int syncFolder(const NativePath&) { return 0; }

int createNew(const NativePath& path, int* fd, Lock* lock) {
  *fd = -1;
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int code = int(::GetLastError());
    return code != 0 ? code : ERROR_GEN_FAILURE;
  }
  if (lock && !lockNewFile(path, handle, lock)) {
    // A sweep holds the new file and removes it.
    ::CloseHandle(handle);
    return ERROR_FILE_EXISTS;
  }
  *fd = ::_open_osfhandle(intptr_t(handle), _O_RDWR | _O_BINARY);
  if (*fd < 0) {
    ::CloseHandle(handle);
    ::DeleteFileW(path.c_str());
    if (lock) releaseLock(std::exchange(*lock, kNoLock));
    return ERROR_INVALID_HANDLE;
  }
  return 0;
}

bool nameTaken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

void releaseLock(Lock lock) {
  if (lock == kNoLock) return;
  const HANDLE handle = HANDLE(lock);
  unlock(handle);
  ::CloseHandle(handle);
}

bool removeAbandoned(const NativePath& path, const FileId* id) {
  // The entry itself, never what a link or junction points to; a folder is
  // not opened at all.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool removed = false;
  if (::GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      (!id || idOf(info) == *id) && tryLock(handle)) {
    // Removed through the handle that holds the lock: no other file can
    // have taken the name meanwhile.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    removed = ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    unlock(handle);
  }
  ::CloseHandle(handle);
  return removed;
}

int linkNew(const NativePath&, const NativePath&, Lock* lock) {
  if (lock) *lock = kNoLock;
  return ERROR_NOT_SUPPORTED;
}

FileId identify(const NativePath& path) {
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileId id = idOfHandle(handle);
  ::CloseHandle(handle);
  return id;
}

FileId identifyLocked(Lock lock) { return lock == kNoLock ? FileId{} : idOfHandle(HANDLE(lock)); }

int replaceNew(const NativePath& source, const NativePath& target) {
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
    ::SetFileAttributesW(source.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const int code = int(::GetLastError());
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(source.c_str(), attributes);
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

int writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int n = ::_write(fd, bytes.data() + done, unsigned(bytes.size() - done));
    if (n <= 0) return n < 0 ? errno : ERROR_WRITE_FAULT;
    done += size_t(n);
  }
  return 0;
}

void closeFile(int fd) {
  if (fd >= 0) ::_close(fd);
}

bool takeRecord(const NativePath& path, const std::function<bool(const std::string&)>& take) {
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool taken = false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nFileSizeHigh == 0 && info.nFileSizeLow <= 65536 && tryLock(handle)) {
    std::string text(info.nFileSizeLow, '\0');
    DWORD read = 0;
    if (text.empty() || ::ReadFile(handle, text.data(), DWORD(text.size()), &read, nullptr)) {
      text.resize(read);
      taken = true;
      if (take(text)) {
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
      }
    }
    unlock(handle);
  }
  ::CloseHandle(handle);
  return taken;
}

void removeSecondName(const NativePath&, const NativePath&) {}

int removeFile(const NativePath& path) {
  if (::DeleteFileW(path.c_str())) return 0;
  const int code = int(::GetLastError());
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

#else

int replace(const NativePath& source, const NativePath& target) {
  return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

namespace {

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the writer's lock on the file just made (`made`) through a handle
// of its own, which keeps it when the writer closes its own. False when a
// sweep took the file first.
bool lockNewFile(const NativePath& path, int made, Lock* lock) {
  *lock = kNoLock;
  const int held = ::fcntl(made, F_DUPFD_CLOEXEC, 0);
  if (held < 0) return true;  // kept unlocked
  if (::flock(held, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(held);
    // Taken: a sweep holds it. Any other failure: a file system without
    // locks, and the file is kept unlocked.
    return why != EWOULDBLOCK;
  }
  // A sweep may have locked and removed it before the lock was taken here.
  struct stat mine {};
  struct stat there {};
  if (::fstat(held, &mine) != 0 || ::lstat(path.c_str(), &there) != 0 || !sameEntry(mine, there)) {
    ::close(held);
    return false;
  }
  *lock = held;
  return true;
}

}  // namespace

int createNew(const NativePath& path, int* fd, Lock* lock) {
  // Exclusive and not through a link: O_EXCL fails on any entry at the
  // name, and O_NOFOLLOW keeps a link out even where O_EXCL alone would not.
  *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (*fd < 0) return errno;
  if (lock && !lockNewFile(path, *fd, lock)) {
    // A sweep holds the new file and removes it.
    ::close(*fd);
    *fd = -1;
    return EEXIST;
  }
  return 0;
}

bool nameTaken(int code) { return code == EEXIST; }

void releaseLock(Lock lock) {
  if (lock != kNoLock) ::close(int(lock));
}

namespace {

FileId idOf(const struct stat& status) {
  return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), true};
}

}  // namespace

FileId identify(const NativePath& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? idOf(status) : FileId{};
}

FileId identifyLocked(Lock lock) {
  struct stat status {};
  return lock != kNoLock && ::fstat(int(lock), &status) == 0 ? idOf(status) : FileId{};
}

bool removeAbandoned(const NativePath& path, const FileId* id) {
  // The entry itself, never what a link points to; opening waits for
  // nothing (a pipe by the name).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat mine {};
  struct stat there {};
  bool removed = false;
  // Removed only while the lock is held here, and only when the name still
  // is the file that was locked.
  if (::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && (!id || idOf(mine) == *id) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &there) == 0 &&
      sameEntry(mine, there))
    removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

int replaceNew(const NativePath& source, const NativePath& target) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // Only a file system that cannot do it in one step takes the two below.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  ::unlink(source.c_str());
  return 0;
}

int writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

void closeFile(int fd) {
  if (fd >= 0) ::close(fd);
}

bool takeRecord(const NativePath& path, const std::function<bool(const std::string&)>& take) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat mine {};
  struct stat there {};
  bool taken = false;
  if (::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && mine.st_size <= 65536 &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &there) == 0 &&
      sameEntry(mine, there)) {
    std::string text(size_t(mine.st_size), '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    if (n >= 0) {
      text.resize(size_t(n));
      taken = true;
      if (take(text)) ::unlink(path.c_str());
    }
  }
  ::close(fd);
  return taken;
}

int linkNew(const NativePath& source, const NativePath& path, Lock* lock) {
  if (lock) *lock = kNoLock;
  // link(2) names the entry itself: a link at `source` would get a second
  // name as a link, which the check below takes away again.
  if (::link(source.c_str(), path.c_str()) != 0) return errno;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat made {};
  if (fd < 0 || ::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
    const int why = fd < 0 && errno != ELOOP ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return why;
  }
  const bool locked = !lock || lockNewFile(path, fd, lock);
  if (!locked) {
    // A sweep took the name first (and removes it), or another holds the
    // file's lock: the name is left to whoever holds it, unless it still
    // is this file.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && sameEntry(made, there)) ::unlink(path.c_str());
  }
  ::close(fd);
  return locked ? 0 : EEXIST;
}

int removeFile(const NativePath& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

void removeSecondName(const NativePath& source, const NativePath& target) {
  struct stat name {};
  struct stat file {};
  if (::lstat(source.c_str(), &name) == 0 && ::lstat(target.c_str(), &file) == 0 &&
      sameEntry(name, file))
    ::unlink(source.c_str());
}

int syncFolder(const NativePath& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = 0;
  // Some file systems cannot sync a folder and say so; nothing more can be
  // done there.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) code = errno;
  ::close(fd);
  return code;
}

#endif

}  // namespace vexo::file_replace
