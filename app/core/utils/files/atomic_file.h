#pragma once

#include <QByteArray>
#include <QFile>
#include <QSet>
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
// target's path itself: a link there is replaced, never followed. A commit
// whose temporary name no longer holds the file this writer made fails.
//
// The writer knows its temporary files by what it recorded when it made
// them, never by their names: a file of anyone else's is an ordinary file
// whatever its name. Before a temporary file is made, a record naming its
// path goes into the writers' ledger, a folder of the app's own (under the
// app's data folder); once the file is made, its identity (device and
// inode, or volume and file index) is added. The record goes when the file
// has taken the target's place or has been removed. A writer that ends
// without its destructor (a kill, a crash, a power cut) leaves its record
// and its temporary file behind. The writer holds a lock on the temporary
// file from its creation until it takes the target's place or goes
// (file_replace::Lock), which ends with the process however it ends: the
// sweep (sweep(), at the first write of a process and again once a minute
// has passed, and when the storage figures are summed) goes through the
// ledger, and removes a recorded temporary file only while it still is the
// recorded file and its writer's lock is free. No folder is ever listed to
// find temporary files. Listings, copies and walks leave out only the files
// the ledger names (OwnTemporaries).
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
  // commit(), but never over a file already at the target: then false with
  // targetTaken() true, and the written file kept (commit() then replaces
  // the file there, discard() drops it). For a name chosen to be new.
  bool commitNew();
  bool targetTaken() const { return targetTaken_; }
  // Before the commit, another target in the same folder (after a taken
  // one, the next name to try). False with errorString() set when `target`
  // lies in another folder or the file is committed.
  bool retarget(const QString& target);
  // Whether the file took its target's place (a commit may still fail after
  // it, when the folder's entry cannot be forced to the disk).
  bool isCommitted() const { return committed_; }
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
#ifndef _WIN32
  // The mode of any new file of the process: 0666 less its umask.
  static unsigned newFileMode();
#endif

  // Tests: called with each path forced to the disk (the file, then its
  // folder), on the thread that commits.
  static void setSyncObserver(std::function<void(const QString& path)> observer);

  // ---- The temporary files ---------------------------------------------------
  // The writers' ledger: by default "writing" in the app's data folder.
  // Tests, and a helper process that writes for a test, set their own.
  static void setLedgerFolder(const QString& folder);
  static QString ledgerFolder();
  // Goes through the ledger: each recorded temporary file whose writer has
  // ended goes (only a plain file, never a link nor what it points to,
  // while it still is the file recorded, its writer's lock free and no
  // writer of this process holding it), and so do the records of files no
  // longer there. How many files went.
  static int sweep();

 private:
  bool fail(const QString& why);
  // Gives up any earlier temporary file and makes a new one under a free
  // temporary name beside the target with `make` (which returns 0 or the
  // system's error code, nameTaken when the name is taken).
  bool makeTemporary(const std::function<int(const file_replace::NativePath& path,
                                             file_replace::Lock* lock)>& make);
  // The steps of a commit: the closed temporary file forced to the disk,
  // then put in the target's place (never over a file there with onlyNew).
  bool forceToDisk();
  bool replaceTarget(bool onlyNew = false);
  bool commitWith(bool onlyNew);
  // Whether the temporary name still holds the file this writer made.
  bool temporaryIsMine() const;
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
  // The temporary file's identity, and its record in the ledger.
  file_replace::FileId identity_;
  QString record_;
  bool committed_ = false;
  bool targetTaken_ = false;
  bool finished_ = false;  // written, flushed and closed
  bool linked_ = false;    // the temporary file is a second name of a source
};

// The temporary files the ledger names (those of live writers of any
// process, and those killed writers left), with those this process's
// writers are making: what a listing, a copy or a walk of the drive leaves
// out. Any other file is an ordinary file, whatever its name.
class OwnTemporaries {
 public:
  // Read from the ledger now.
  static OwnTemporaries now();
  bool contains(const QString& path) const;

 private:
  QSet<QString> paths_;
};

}  // namespace vexo
