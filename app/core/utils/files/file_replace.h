#pragma once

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

// Creates the file `path` anew, open for writing: an entry already at the
// name, a link included, is never opened or written through (the code then
// satisfies nameTaken). Hidden on Windows. Returns 0 with a C runtime file
// descriptor in `fd`, or the system's error code.
int createNew(const NativePath& path, int* fd);
bool nameTaken(int code);

// Removes the entry `path` itself (a link, never what it points to).
// Returns 0 or the system's error code.
int removeFile(const NativePath& path);

// Forces the entries of `folder` to the disk; on Windows the replace is
// already written through. Returns 0 or errno.
int syncFolder(const NativePath& folder);

}  // namespace vexo::file_replace
