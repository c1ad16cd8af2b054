/*
 * Moves a file over another in one step and forces a folder's entries to disk. Each call returns 0
 * on success and the system's error code otherwise.
 */
#include "utils/file_replace.h"

#ifdef _WIN32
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
  // The moved file keeps its attributes, so the hidden flag is cleared first and put back if the
  // move fails.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN))
    ::SetFileAttributesW(source.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN));
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const int code = int(::GetLastError());
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(source.c_str(), attributes);
  // A failure that reports code 0 is returned as ERROR_GEN_FAILURE, so it never reads as success.
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

// On Windows nothing is done for a folder.
int syncFolder(const NativePath&) { return 0; }

#else

int replace(const NativePath& source, const NativePath& target) {
  return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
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
