#include "wifi_sync/download_writer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QStorageInfo>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include "utils/files/atomic_file.h"
#include "utils/job_gate.h"
#include "wifi_sync/sync_paths.h"

namespace vexo {
namespace {

// How many files one that may not replace them goes beside at most: the
// target and its copies.
constexpr int kMostCopiesBeside = 100;

// A long file is handed to the disk as it comes, after every so many bytes,
// not all at its commit.
constexpr qint64 kWritebackBytes = 8 * 1024 * 1024;

// Hands what was written so far to the disk, without waiting for it to land
// (Linux; elsewhere nothing). On the writer thread: a busy disk then holds up
// the writer (and through it the reply), never a thread the UI shares.
void writeBack(QFileDevice& file, qint64 from, qint64 to) {
#ifdef Q_OS_LINUX
  if (to > from && file.flush())
    ::sync_file_range(file.handle(), from, to - from, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)from;
  (void)to;
#endif
}

JobGate& writeGate() {
  static JobGate gate;
  return gate;
}

// A body without a listed size asks the volume again after so many bytes,
// and whenever what it has written since would take it near the margin.
constexpr qint64 kSpaceRecheckBytes = 8 * 1024 * 1024;

std::optional<DownloadWriter::Space> systemFreeSpace(const QString& folder) {
  const QStorageInfo volume(folder);
  if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0) return std::nullopt;
  return DownloadWriter::Space{volume.bytesAvailable(), volume.bytesTotal()};
}

// Where the free space is read: the system, or a test's figure.
struct SpaceQuery {
  std::mutex mutex;
  std::function<std::optional<DownloadWriter::Space>(const QString&)> query;

  std::optional<DownloadWriter::Space> of(const QString& folder) {
    std::function<std::optional<DownloadWriter::Space>(const QString&)> asked;
    {
      std::lock_guard lock(mutex);
      asked = query;
    }
    return asked ? asked(folder) : systemFreeSpace(folder);
  }
};

SpaceQuery& spaceQuery() {
  static SpaceQuery query;
  return query;
}

// The names held for files on their way (their sync_paths::localFileKey):
// -1 for one held alone, else how many hold it. Never destroyed: a hold may
// be let go by a commit that ends after main.
struct HeldNames {
  std::mutex mutex;
  QHash<QString, int> holders;
};

HeldNames& heldNames() {
  static HeldNames* const names = new HeldNames;
  return *names;
}

// Lets the application's end wait, a bounded time, for the writer and the
// commits, once.
void endWithTheApplication() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    qAddPostRoutine([] { DownloadWriter::shutDown(DownloadWriter::kExitWaitMs); });
  });
}

// The one thread that writes the phone's files: its jobs run in the order
// they were posted. Started on first use; stop() ends it after what is
// queued, or leaves it to end on its own when that takes too long.
class WriterThread {
 public:
  static WriterThread& instance() {
    endWithTheApplication();
    std::lock_guard lock(made_);
    if (!current_) current_ = new WriterThread;
    return *current_;
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return;
      }
    }
    job();  // the thread is gone: what cleans up still runs
  }

  // Ends the current thread once its queue is done, waiting until
  // `deadline`; true when it ended. A thread still busy then (a disk that
  // does not answer) runs no more jobs once its own returns, and is left.
  static bool stop(const QDeadlineTimer& deadline) {
    WriterThread* thread = nullptr;
    {
      std::lock_guard lock(made_);
      thread = std::exchange(current_, nullptr);
    }
    if (!thread) return true;
    bool ended = false;
    {
      std::unique_lock lock(thread->mutex_);
      thread->stopping_ = true;
      thread->wake_.notify_one();
      ended = thread->ended_.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(),
                                        [thread] { return thread->finished_; });
      if (!ended) thread->left_ = true;
    }
    if (ended) {
      thread->thread_.join();
      delete thread;
      return true;
    }
    thread->thread_.detach();
    // Kept, never freed (nor the list): the thread still runs on it.
    std::lock_guard lock(made_);
    static std::vector<WriterThread*>* const leftBehind = new std::vector<WriterThread*>;
    leftBehind->push_back(thread);
    return false;
  }

 private:
  WriterThread() : thread_([this] { loop(); }) {}

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty() || left_) break;  // stopping: nothing left, or no more waiting
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    ended_.notify_all();
  }

  static inline std::mutex made_;
  static inline WriterThread* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool left_ = false;
  bool finished_ = false;
  std::thread thread_;
};

// The commit threads (commitPool), and those left running at a shutDown.
struct CommitThreads {
  std::mutex mutex;
  QThreadPool* pool = nullptr;
  std::vector<QThreadPool*> leftBehind;
};

CommitThreads& commitThreads() {
  static CommitThreads* const threads = new CommitThreads;
  return *threads;
}

}  // namespace

// What the caller's thread and the writer thread share about one file.
struct DownloadWriter::Shared {
  QString target;
  // Made on the writer thread by open(); read elsewhere only after finish.
  std::shared_ptr<AtomicFile> file;
  QStringList keptBeside;      // likewise
  std::shared_ptr<void> hold;  // likewise: the hold on the file's name
  std::function<QString()> check;
  std::mutex mutex;
  QString error;              // the first failure; under `mutex`
  bool dropped = false;       // under `mutex`
  qint64 waiting = 0;         // bytes queued, not yet written; under `mutex`
  bool owesCaughtUp = false;  // isBehind said true; under `mutex`
  bool noSpace = false;       // under `mutex`
  qint64 written = 0;         // only on the writer thread
  qint64 writtenBack = 0;     // only on the writer thread
  // The free space rule (only on the writer thread): whether it holds, the
  // margin, and what the volume had free when `written` was `spaceAt`
  // (negative: not asked yet).
  bool keepSpace = false;
  bool spaceUnknown = false;
  qint64 margin = 0;
  qint64 spaceLeft = -1;
  qint64 spaceAt = 0;

  bool failed() {
    std::lock_guard lock(mutex);
    return dropped || !error.isEmpty();
  }
  void fail(const QString& why) {
    std::lock_guard lock(mutex);
    if (error.isEmpty()) error = why;
  }

  // Whether `bytes` more leave the volume its margin (on the writer thread).
  bool roomFor(qint64 bytes) {
    if (spaceUnknown) return true;
    const qint64 since = written - spaceAt;
    if (spaceLeft < 0 || since >= kSpaceRecheckBytes || spaceLeft - since - bytes < margin) {
      const std::optional<Space> space =
          spaceQuery().of(QFileInfo(file->targetPath()).absolutePath());
      if (!space) {
        spaceUnknown = true;  // nothing to go by: not checked
        return true;
      }
      margin = spaceMargin(space->total);
      spaceLeft = space->available;
      spaceAt = written;
    }
    return spaceLeft - (written - spaceAt) - bytes >= margin;
  }
};

DownloadWriter::DownloadWriter(QString target, std::function<QString()> check)
    : shared_(std::make_shared<Shared>()),
      home_(new QObject, [](QObject* home) { home->deleteLater(); }),
      caughtUp_(std::make_shared<std::function<void()>>()) {
  shared_->target = std::move(target);
  shared_->check = std::move(check);
  *caughtUp_ = [this] {
    if (onCaughtUp) onCaughtUp();
  };
}

DownloadWriter::~DownloadWriter() {
  caughtUp_.reset();
  if (!done_) drop();
}

void DownloadWriter::open(bool mayReplace, bool keepSpace) {
  WriterThread::instance().post([shared = shared_, mayReplace, keepSpace] {
    if (shared->failed()) return;
    if (shared->check) {
      const QString refused = shared->check();
      if (!refused.isEmpty()) return shared->fail(refused);
    }
    QString why;
    if (!AtomicFile::makeFolders(QFileInfo(shared->target).absolutePath(), &why))
      return shared->fail(why);
    QString target;
    std::shared_ptr<void> hold;
    QStringList taken;
    if (mayReplace) {
      target = shared->target;
      hold = reserve(sync_paths::localFileKey(target), false);
      if (!hold)
        return shared->fail(QStringLiteral("Another file is being stored at %1").arg(target));
    } else {
      // Whatever sits at a name (a file, a link, a folder) stays, and so
      // does a name held for a file on its way.
      for (int n = 0; n < kMostCopiesBeside && !hold; ++n) {
        const QString name = n == 0 ? shared->target : sync_paths::besidePath(shared->target, n);
        const QFileInfo there(name);
        if (!there.exists() && !there.isSymLink()) hold = reserve(sync_paths::localFileKey(name));
        if (hold)
          target = name;
        else
          taken << name;
      }
      if (!hold)
        return shared->fail(QStringLiteral("Not replaced: %1 and %2 copies beside it are there")
                                .arg(shared->target)
                                .arg(kMostCopiesBeside - 1));
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->keptBeside = taken;
      shared->hold = hold;
    }
    shared->keepSpace = keepSpace;
    shared->file = std::make_shared<AtomicFile>(target);
    AtomicFile& file = *shared->file;
    if (!file.open())
      shared->fail(
          QStringLiteral("Cannot write %1: %2").arg(file.targetPath(), file.errorString()));
  });
}

bool DownloadWriter::write(const QByteArray& piece) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->dropped || !shared_->error.isEmpty()) return false;
    shared_->waiting += piece.size();
  }
  std::weak_ptr<std::function<void()>> caughtUp = caughtUp_;
  WriterThread::instance().post([shared = shared_, piece, home = home_, caughtUp] {
    bool tell = false;
    if (!shared->failed() && shared->file) {
      AtomicFile& file = *shared->file;
      writeGate().pass(file.targetPath());
      if (shared->keepSpace && !shared->roomFor(piece.size())) {
        shared->fail(QStringLiteral("Not enough free space: %1 MB must stay free on the volume")
                         .arg(shared->margin / (1024 * 1024)));
        std::lock_guard lock(shared->mutex);
        shared->noSpace = true;
      } else if (file.device().write(piece) != piece.size()) {
        shared->fail(file.device().errorString());
      } else if ((shared->written += piece.size()) - shared->writtenBack >= kWritebackBytes) {
        writeBack(file.device(), shared->writtenBack, shared->written);
        shared->writtenBack = shared->written;
      }
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->waiting -= piece.size();
      if (shared->owesCaughtUp &&
          (shared->waiting <= kCaughtUpBytes || !shared->error.isEmpty() || shared->dropped)) {
        shared->owesCaughtUp = false;
        tell = true;
      }
    }
    if (tell)
      QMetaObject::invokeMethod(
          home.get(),
          [caughtUp] {
            if (const auto call = caughtUp.lock()) (*call)();
          },
          Qt::QueuedConnection);
  });
  return true;
}

bool DownloadWriter::isBehind() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->waiting <= kBehindBytes) return false;
  shared_->owesCaughtUp = true;
  return true;
}

QFuture<bool> DownloadWriter::finish() {
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> finished = promise->future();
  promise->start();
  WriterThread::instance().post([shared = shared_, promise] {
    bool whole = false;
    if (!shared->failed()) {
      if (!shared->file) {
        shared->fail(QStringLiteral("Nothing was written to %1").arg(shared->target));
      } else {
        whole = shared->file->finishWriting();
        if (!whole) shared->fail(shared->file->errorString());
      }
    }
    if (!whole && shared->file) shared->file->discard();
    promise->addResult(whole);
    promise->finish();
  });
  return finished;
}

std::shared_ptr<AtomicFile> DownloadWriter::take() {
  done_ = true;
  return shared_->file;
}

std::shared_ptr<void> DownloadWriter::nameHold() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->hold;
}

QFuture<void> DownloadWriter::drop() {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->dropped) return QtFuture::makeReadyFuture();
    shared_->dropped = true;
  }
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> gone = promise->future();
  promise->start();
  WriterThread::instance().post([shared = shared_, promise] {
    if (shared->file) shared->file->discard();
    promise->finish();
  });
  return gone;
}

QFuture<void> DownloadWriter::discard() { return drop(); }

QThreadPool* DownloadWriter::commitPool() {
  endWithTheApplication();
  CommitThreads& threads = commitThreads();
  std::lock_guard lock(threads.mutex);
  if (!threads.pool) {
    threads.pool = new QThreadPool;
    threads.pool->setMaxThreadCount(2);
  }
  return threads.pool;
}

bool DownloadWriter::shutDown(int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  const bool written = WriterThread::stop(deadline);
  CommitThreads& threads = commitThreads();
  QThreadPool* pool = nullptr;
  {
    std::lock_guard lock(threads.mutex);
    pool = std::exchange(threads.pool, nullptr);
  }
  bool committed = true;
  if (pool) {
    committed = pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
    if (committed) {
      delete pool;
    } else {
      // Its destructor would wait for the commit without end: kept.
      std::lock_guard lock(threads.mutex);
      threads.leftBehind.push_back(pool);
    }
  }
  return written && committed;
}

std::shared_ptr<void> DownloadWriter::reserve(const QString& key, bool alone) {
  HeldNames& names = heldNames();
  {
    std::lock_guard lock(names.mutex);
    const int holders = names.holders.value(key, 0);
    if (holders < 0 || (holders > 0 && alone)) return {};
    names.holders.insert(key, alone ? -1 : holders + 1);
  }
  return std::shared_ptr<QString>(new QString(key), [](QString* held) {
    HeldNames& names = heldNames();
    {
      std::lock_guard lock(names.mutex);
      const int holders = names.holders.value(*held, 0);
      if (holders > 1)
        names.holders.insert(*held, holders - 1);
      else
        names.holders.remove(*held);
    }
    delete held;
  });
}

bool DownloadWriter::isReserved(const QString& key) {
  HeldNames& names = heldNames();
  std::lock_guard lock(names.mutex);
  return names.holders.contains(key);
}

qint64 DownloadWriter::spaceMargin(qint64 volumeBytes) {
  constexpr qint64 kLeast = 64ll * 1024 * 1024;
  constexpr qint64 kMost = 1024ll * 1024 * 1024;
  return std::clamp(volumeBytes / 50, kLeast, kMost);
}

void DownloadWriter::setFreeSpaceQuery(
    std::function<std::optional<Space>(const QString& folder)> query) {
  std::lock_guard lock(spaceQuery().mutex);
  spaceQuery().query = std::move(query);
}

QFuture<void> DownloadWriter::run(std::function<void()> job) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> ran = promise->future();
  promise->start();
  WriterThread::instance().post([job = std::move(job), promise] {
    job();
    promise->finish();
  });
  return ran;
}

void DownloadWriter::setWriteHook(std::function<void(const QString&)> hook) {
  writeGate().set(std::move(hook));
}

QString DownloadWriter::error() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

bool DownloadWriter::outOfSpace() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->noSpace;
}

QStringList DownloadWriter::keptBeside() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->keptBeside;
}

}  // namespace vexo
