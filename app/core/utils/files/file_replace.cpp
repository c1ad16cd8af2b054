#include "utils/files/file_replace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace vexo::file_replace {

#ifdef _WIN32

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

int createNew(const NativePath& path, int* fd) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int code = int(::GetLastError());
    return code != 0 ? code : ERROR_GEN_FAILURE;
  }
  *fd = ::_open_osfhandle(intptr_t(handle), _O_RDWR | _O_BINARY);
  if (*fd < 0) {
    ::CloseHandle(handle);
    ::DeleteFileW(path.c_str());
    return ERROR_INVALID_HANDLE;
  }
  return 0;
}

bool nameTaken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

int removeFile(const NativePath& path) {
  if (::DeleteFileW(path.c_str())) return 0;
  const int code = int(::GetLastError());
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

#else

int replace(const NativePath& source, const NativePath& target) {
  return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int createNew(const NativePath& path, int* fd) {
  // Exclusive and not through a link: O_EXCL fails on any entry at the
  // name, and O_NOFOLLOW keeps a link out even where O_EXCL alone would not.
  *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  return *fd >= 0 ? 0 : errno;
}

bool nameTaken(int code) { return code == EEXIST; }

int removeFile(const NativePath& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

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
