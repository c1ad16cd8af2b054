#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

#include "utils/files/file_replace.h"

namespace vexo {

// The one whole-or-nothing file writer of the app. The new content goes into
// a temporary file beside the target: hidden (".<name>.<random>.part", and
// the hidden attribute on Windows), unique, and created exclusively, so it
// is never an existing file and never written through a link planted at its
// name. commit() flushes it, forces it to the disk, puts it in the target's
// place in one step (rename; MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH on Windows) and forces the folder's entry to the disk. On
// every failure before that step the target stays as it was, byte for byte,
// and the temporary file is removed. The step replaces the entry at the
// target's path itself: a link there is replaced, never followed.
//
// A writer that ends without its destructor (a kill, a crash, a power cut)
// leaves its temporary file behind. The writer holds a lock on it from its
// creation until it takes the target's place or goes (file_replace::Lock),
// which ends with the process however it ends: a temporary file whose lock
// is free has no live writer, and is removed (removeIfAbandoned) by the
// sweep of its folder before the first write into that folder (again when
// a minute has passed since), and by the walks that look for it (the device
// tree's storage figures). Listings leave the writer's temporary files out
// (isTemporaryName).
class AtomicFile {
 public:
  explicit AtomicFile(QString target);
  ~AtomicFile();  // an uncommitted temporary file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file (the target's folder must exist). False with
  // errorString() set.
  bool open();
  bool isOpen() const { return file_.isOpen(); }
  // The temporary file, open for writing.
  QFileDevice& device() { return file_; }
  // For a writer that opens the file by its path itself.
  QString temporaryPath() const { return temporary_; }
  QString targetPath() const { return target_; }

  // In place of open() and writing: the temporary file is made a new name
  // of the finished file `source` (a hard link), which commit() then puts in
  // the target's place with the permissions a written file would get. For a
  // file of the app's own that goes once stored elsewhere on its disk: no
  // byte is written twice, and its removal frees nothing. The source must
  // be a plain file, never a link. False with errorString() set when the
  // system cannot link the two (another disk, a file system without such
  // links, Windows) or the source is no plain file: the caller then writes
  // a copy.
  bool linkFrom(const QString& source);

  // The permissions of a new target (a replaced file keeps its own); none:
  // those of any new file the process makes.
  void setNewFilePermissions(QFileDevice::Permissions permissions) { fresh_ = permissions; }

  // Puts the written file in the target's place, durably. False with
  // errorString() set; the target is then as it was, except when only the
  // folder's entry could not be forced to the disk (the target is then the
  // new file, not yet durable).
  bool commit();
  // Ends the writing without committing: the temporary file is flushed and
  // closed, and the system starts writing it to the disk (where it can be
  // asked to), so that a later commit waits less. False with errorString()
  // set (the temporary file is then removed).
  bool finishWriting();
  // Commits many finished files at once, with one wait for the disk where
  // one commit per file would wait once per file: every file forced to the
  // disk, then each put in its target's place, then each folder concerned
  // forced to the disk once. Every file is whole or not there: on a failure
  // (false, with the failing file's target and error in `failedTarget` and
  // `error`) the files put in place before it stay, durable except for
  // their folders' entries, and the others' targets stay as they were.
  static bool commitAll(const std::vector<AtomicFile*>& files, QString* failedTarget,
                        QString* error);
  // Drops the temporary file; the target stays as it was.
  void discard();
  QString errorString() const { return error_; }

  // Writes `bytes` to `target` whole or not at all.
  static bool write(const QString& target, const QByteArray& bytes, QString* error = nullptr);
  // Creates `folder` with its missing parents and forces each new entry to
  // the disk, so that a file committed inside it survives a power cut.
  static bool makeFolders(const QString& folder, QString* error = nullptr);

  // Tests: called with each path forced to the disk (the file, then its
  // folder), on the thread that commits.
  static void setSyncObserver(std::function<void(const QString& path)> observer);

  // ---- The temporary files ---------------------------------------------------
  // Whether `name` is the name the writer gives its temporary files: ".",
  // the start of the target's name (at most 96 characters), ".", eight
  // lower-case letters or digits, ".part". Nothing else matches, however
  // alike.
  static bool isTemporaryName(QStringView name);
  // Removes the temporary file at `path` when its writer has ended: a plain
  // file by a temporary file's name (never a link, which is not followed, nor
  // a folder) whose writer's lock is free and that no writer of this process
  // holds. True when it went.
  static bool removeIfAbandoned(const QString& path);
  // removeIfAbandoned for each entry directly in `folder`; how many went.
  static int sweep(const QString& folder);

 private:
  bool fail(const QString& why);
  // Gives up any earlier temporary file and makes a new one under a free
  // temporary name beside the target with `make` (which returns 0 or the
  // system's error code, nameTaken when the name is taken).
  bool makeTemporary(const std::function<int(const file_replace::NativePath& path,
                                             file_replace::Lock* lock)>& make);
  // The steps of a commit: the closed temporary file forced to the disk,
  // then put in the target's place.
  bool forceToDisk();
  bool replaceTarget();
  // Lets go of the temporary file: its lock and this process's record of it.
  void releaseTemporary();

  QString target_;
  QString temporary_;
  QFile file_;
  std::optional<QFileDevice::Permissions> fresh_;
  QString error_;
  // The writer's lock on the temporary file, held until it takes the
  // target's place or goes.
  file_replace::Lock lock_ = file_replace::kNoLock;
  bool committed_ = false;
  bool finished_ = false;  // written, flushed and closed
  bool linked_ = false;    // the temporary file is a second name of a source
};

}  // namespace vexo
