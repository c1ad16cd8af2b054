#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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
// The writer thread serves every file in the order of their calls; it starts
// on first use and ends, after the work queued, with the application. Used
// from one thread (the one that made it), where onCaughtUp is called too.
class DownloadWriter {
 public:
  static constexpr qint64 kBehindBytes = 16 * 1024 * 1024;
  static constexpr qint64 kCaughtUpBytes = 4 * 1024 * 1024;

  // A file to write at `target`. `check` runs on the writer thread before
  // the folder and the temporary file are made; a text it gives refuses the
  // file with that text.
  explicit DownloadWriter(QString target, std::function<QString()> check = {});
  // A file not handed over by finish() is dropped: its temporary file goes.
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  // Makes the folder and the temporary file. With `mayReplace` false (a
  // body whose length nothing can check), a file already at the target is
  // never replaced: the new one goes beside it, at the first free
  // sync_paths::besidePath, and keptBeside() names what it went beside.
  void open(bool mayReplace = true);
  // Queues `piece` after the earlier ones; false once the writing has
  // failed (error() says why).
  bool write(const QByteArray& piece);
  // Whether more than kBehindBytes wait for the disk; after a true answer
  // onCaughtUp follows, once kCaughtUpBytes or less wait.
  bool isBehind();
  std::function<void()> onCaughtUp;

  // Waits until every piece is written and the file is finished: the file,
  // ready to be committed, or none when the writing failed (error() says
  // why) or the file was dropped.
  QCoro::Task<std::shared_ptr<AtomicFile>> finish();
  // Drops the file: what is queued is not written, and the temporary file
  // is removed on the writer thread; ends once it is gone.
  QCoro::Task<void> discard();
  QString error() const;
  // After finish(): the file at the target and the earlier copies beside it
  // that the new file went beside (empty when it takes the target's place).
  QStringList keptBeside() const;

  // The threads that put finished files in place (forced to the disk, a
  // wait of up to seconds on a busy disk): never the application's shared
  // pool, on which Qt's painting waits as well.
  static QThreadPool* commitPool();

  // Runs `job` on the writer thread after what is queued there: for other
  // work on the destination's files and folders (looking up a path can wait
  // on a busy disk as well). The future ends when it has run.
  static QFuture<void> run(std::function<void()> job);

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
