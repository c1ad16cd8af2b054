#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThreadPool;

namespace vexo {

class AtomicFile;

// Writes one file that the phone sends, on the phone sync's writer thread,
// so that the UI thread never waits on the disk: the file's folder and its
// hidden temporary file are made there, the pieces of the body are written
// there in the order given, and the file is finished there (flushed, closed,
// handed to the disk). What the disk has not taken yet waits in memory; once
// that passes kBehindBytes, isBehind() says so, and the caller holds the
// body back until onCaughtUp (at kCaughtUpBytes), which bounds the memory
// and slows the phone down to the disk's pace.
//
// The name a file is given is held for it (reserve) from the moment it is
// chosen until the file is put in place or given up, so that no other file
// of the sync takes it meanwhile, though nothing is there yet.
//
// The writer thread serves every file in the order of their calls; it starts
// on first use. The caller never waits on it: what it is asked to do ends in
// a future, which a caller that stops may leave; the file is then dropped on
// that thread when it comes to it. At the application's end the thread gets
// a bounded time for what is queued (shutDown), and is then left. Used from
// one thread (the one that made it), where onCaughtUp is called too.
class DownloadWriter {
 public:
  static constexpr qint64 kBehindBytes = 16 * 1024 * 1024;
  static constexpr qint64 kCaughtUpBytes = 4 * 1024 * 1024;
  // How long the application's end waits for the writer thread and the
  // commits on their way before leaving them.
  static constexpr int kExitWaitMs = 5000;

  // A file to write at `target`. `check` runs on the writer thread before
  // the folder and the temporary file are made; a text it gives refuses the
  // file with that text.
  explicit DownloadWriter(QString target, std::function<QString()> check = {});
  // A file not handed over by take() is dropped: its temporary file goes
  // (on the writer thread, without waiting for it).
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  // Makes the folder and the temporary file, and holds the file's name. With
  // `mayReplace` false (a body whose length nothing can check), a file
  // already at the target is never replaced: the new one goes beside it, at
  // the first sync_paths::besidePath that is neither there nor held, and
  // keptBeside() names what it went beside. With `keepSpace` (a body whose
  // size the phone did not list), the body stops before the destination's
  // free space falls under spaceMargin(): the file fails, and
  // outOfSpace() says so.
  void open(bool mayReplace = true, bool keepSpace = false);
  // Queues `piece` after the earlier ones; false once the writing has
  // failed (error() says why).
  bool write(const QByteArray& piece);
  // Whether more than kBehindBytes wait for the disk; after a true answer
  // onCaughtUp follows, once kCaughtUpBytes or less wait.
  bool isBehind();
  std::function<void()> onCaughtUp;

  // Has every piece written and the file finished; the future says whether
  // the file is whole (error() says why not). take() then hands it over.
  QFuture<bool> finish();
  // After finish() came to true: the file, ready to be committed, and the
  // hold on its name, to be let go once the commit has ended.
  std::shared_ptr<AtomicFile> take();
  std::shared_ptr<void> nameHold() const;
  // Drops the file: what is queued is not written, and the temporary file
  // is removed on the writer thread; the future ends once it is gone.
  QFuture<void> discard();
  QString error() const;
  bool outOfSpace() const;
  // After finish(): the file at the target and the earlier copies beside it
  // that the new file went beside (empty when it takes the target's place).
  QStringList keptBeside() const;

  // Holds the name whose sync_paths::localFileKey is `key` for one file:
  // none when another holds it. With `alone` false (a file that may replace
  // what is at its name), other files that may replace it can hold it too,
  // but none that may not. The hold ends when its last copy goes.
  static std::shared_ptr<void> reserve(const QString& key, bool alone = true);
  static bool isReserved(const QString& key);

  // The free space that a body with no listed size leaves on its volume at
  // least: 2 % of the volume, no less than 64 MiB, no more than 1 GiB.
  static qint64 spaceMargin(qint64 volumeBytes);
  struct Space {
    qint64 available = 0;
    qint64 total = 0;
  };
  // Tests: what the volume of `folder` has free, in place of the system's
  // answer (none: unknown, not checked); an empty function restores it.
  static void setFreeSpaceQuery(std::function<std::optional<Space>(const QString& folder)> query);

  // The threads that put finished files in place (forced to the disk, a
  // wait of up to seconds on a busy disk): never the application's shared
  // pool, on which Qt's painting waits as well.
  static QThreadPool* commitPool();

  // Runs `job` on the writer thread after what is queued there: for other
  // work on the destination's files and folders (looking up a path can wait
  // on a busy disk as well). The future ends when it has run.
  static QFuture<void> run(std::function<void()> job);

  // Ends the writer thread and the commit threads, giving what is queued and
  // running up to `waitMs` in all; what has not ended then is left to end on
  // its own (a disk that does not answer), and false says so. Called at the
  // application's end with kExitWaitMs; a later use starts a new thread.
  static bool shutDown(int waitMs);

  // Tests: runs on the writer thread before each piece is written, with the
  // target's path (empty: nothing), so that a test can hold the disk back.
  static void setWriteHook(std::function<void(const QString& target)> hook);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  // Where the writer thread's reports to this thread go.
  std::shared_ptr<QObject> home_;
  std::shared_ptr<std::function<void()>> caughtUp_;
  bool done_ = false;

  // Marks the file dropped and has the writer thread remove it; the future
  // ends when it has (at once when it was dropped before).
  QFuture<void> drop();
};

}  // namespace vexo
