#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The system steps under the app's one file writer (AtomicFile), free of Qt
// so that the Windows suite runs them as they are.
namespace vexo::file_replace {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;  // the path's bytes as the file system takes them
#endif

// Puts the file `source` in the place of `target` in one step: afterwards
// the target is the source's file, or, on a failure, exactly as it was (it
// is never removed first). On Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, after clearing the
// source's hidden attribute; elsewhere rename(2), which replaces a link at
// the target rather than what it points to. Returns 0 or the system's error
// code (GetLastError, errno).
int replace(const NativePath& source, const NativePath& target);

// The lock a writer holds on its temporary file from the moment it makes it
// until the file is in its target's place or removed: an advisory lock that
// the system ends with the process, however the process ends (flock on Unix;
// on Windows a byte-range lock far past any content, so that a writer that
// opens the file by its path is never in its way). A temporary file whose
// lock can be taken has no live writer. A handle of its own, closed by
// releaseLock.
using Lock = std::intptr_t;
inline constexpr Lock kNoLock = -1;

// Creates the file `path` anew, open for writing: an entry already at the
// name, a link included, is never opened or written through (the code then
// satisfies nameTaken). Hidden on Windows. Returns 0 with a C runtime file
// descriptor in `fd`, or the system's error code. With `lock`, the writer's
// lock is taken on the new file before this returns; when a sweep
// (removeAbandoned) took the new file first, nothing is open and the code
// satisfies nameTaken, so that the caller takes another name. On a file
// system without locks the file is made unlocked (`lock` is kNoLock).
int createNew(const NativePath& path, int* fd, Lock* lock = nullptr);
bool nameTaken(int code);
void releaseLock(Lock lock);

// Makes `path` a new name of the file at `source` (a hard link), as
// createNew makes a new file: never over an entry at the name (nameTaken),
// the writer's lock taken when `lock` is given. Only a plain file is linked:
// a link, a folder or another kind of entry at `source` is refused (EINVAL)
// and no name is left. Returns 0 or the system's error code; EXDEV, EPERM,
// EMLINK and the like say that this file system cannot link these two. Not
// made on Windows (ERROR_NOT_SUPPORTED).
int linkNew(const NativePath& source, const NativePath& path, Lock* lock = nullptr);

// What tells one file from another on its disk, whatever names it has
// (device and inode; volume serial number and file index on Windows).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool valid = false;
  bool operator==(const FileId&) const = default;
};
// The file at `path` itself (a link is not followed); invalid when nothing
// is there or it cannot be told.
FileId identify(const NativePath& path);
// The file a writer's lock is held on; invalid for kNoLock.
FileId identifyLocked(Lock lock);

// Removes the file `path` when its writer has ended: only a plain file
// (never a link, a folder or another kind of entry) whose writer's lock can
// be taken, the lock held until it is gone, and, with `id`, only while the
// name still is that file. True when it went.
bool removeAbandoned(const NativePath& path, const FileId* id = nullptr);

// Puts `source` at `target` only when nothing is at `target` (nameTaken
// when something is), in one step where the system can (renameat2 with
// RENAME_NOREPLACE; MoveFileExW without REPLACE_EXISTING), else as a new
// name followed by the removal of the old one. Returns 0 or the system's
// error code.
int replaceNew(const NativePath& source, const NativePath& target);

// Writes all of `bytes` to the file descriptor `fd` (as createNew gives).
// Returns 0 or the system's error code.
int writeAll(int fd, const std::string& bytes);
// Closes a file descriptor that createNew gave.
void closeFile(int fd);
// Hands the record file `path` (made by createNew with a lock, which its
// writer holds until the record is complete) to `take` when no writer holds
// it: its text read whole, and the record removed while still held when
// `take` returns true. False when a writer holds it or it cannot be read.
bool takeRecord(const NativePath& path, const std::function<bool(const std::string& text)>& take);

// Removes the entry `path` itself (a link, never what it points to).
// Returns 0 or the system's error code.
int removeFile(const NativePath& path);

// Removes the name `source` while it is still a second name of the file at
// `target`: what a replace of one by the other leaves, as rename(2) does
// nothing between two names of one file. A name that has become another
// file's stays. (Nothing on Windows, where linkNew makes no such names.)
void removeSecondName(const NativePath& source, const NativePath& target);

// Forces the entries of `folder` to the disk; on Windows the replace is
// already written through. Returns 0 or errno.
int syncFolder(const NativePath& folder);

}  // namespace vexo::file_replace
