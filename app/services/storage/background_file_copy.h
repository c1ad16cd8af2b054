#pragma once

#include <QString>
#include <atomic>
#include <functional>

namespace vexo::background_copy {

// The copy primitives of the background copy tasks. They run on a worker
// thread and throw vexo::Exception on failure.

// What a copy reports and obeys while it runs.
struct Hooks {
  qint64 chunkSize = 4 * 1024 * 1024;
  // Called before every chunk with the source file (tests slow a copy down).
  std::function<void(const QString& source)> beforeChunk;
  // Called after every chunk with the bytes written so far.
  std::function<void(qint64 written)> onChunk;
  // Set when the copy must stop (the owner goes away).
  const std::atomic<bool>* stop = nullptr;
  // Lets the system copy between the files itself where it can (tests turn
  // it off to take the read-and-write way).
  bool allowSystemCopy = true;
};

// Whether `a` and `b` name the same file or folder on disk (links and other
// spellings of the path resolved). False when either does not exist.
bool sameEntry(const QString& a, const QString& b);

// Copies the file `source` to `destination` in chunks: the bytes go to a
// hidden temporary file beside the destination, which then replaces the
// destination in one rename, so the destination is either the whole new file
// or left as it was. Creates the destination's folder when missing. Returns
// the bytes copied.
qint64 copyFile(const QString& source, const QString& destination, const Hooks& hooks);

}  // namespace vexo::background_copy
