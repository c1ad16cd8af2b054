#include "wifi_sync/download_writer.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

// The one thread that writes the phone's files: its jobs run in the order
// they were posted. Started on first use; at the application's end it runs
// what is queued and stops.
class WriterThread {
 public:
  static WriterThread& instance() {
    std::lock_guard lock(made_);
    if (!current_) {
      current_ = new WriterThread;
      qAddPostRoutine([] {
        std::lock_guard lock(made_);
        delete current_;
        current_ = nullptr;
      });
    }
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

 private:
  WriterThread() : thread_([this] { loop(); }) {}
  ~WriterThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  static inline std::mutex made_;
  static inline WriterThread* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

// What the caller's thread and the writer thread share about one file.
struct DownloadWriter::Shared {
  QString target;
  // Made on the writer thread by open(); read elsewhere only after finish.
  std::shared_ptr<AtomicFile> file;
  QStringList keptBeside;  // likewise
  std::function<QString()> check;
  std::mutex mutex;
  QString error;              // the first failure; under `mutex`
  bool dropped = false;       // under `mutex`
  qint64 waiting = 0;         // bytes queued, not yet written; under `mutex`
  bool owesCaughtUp = false;  // isBehind said true; under `mutex`
  qint64 written = 0;         // only on the writer thread
  qint64 writtenBack = 0;     // only on the writer thread

  bool failed() {
    std::lock_guard lock(mutex);
    return dropped || !error.isEmpty();
  }
  void fail(const QString& why) {
    std::lock_guard lock(mutex);
    if (error.isEmpty()) error = why;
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

void DownloadWriter::open(bool mayReplace) {
  WriterThread::instance().post([shared = shared_, mayReplace] {
    if (shared->failed()) return;
    if (shared->check) {
      const QString refused = shared->check();
      if (!refused.isEmpty()) return shared->fail(refused);
    }
    QString why;
    if (!AtomicFile::makeFolders(QFileInfo(shared->target).absolutePath(), &why))
      return shared->fail(why);
    QString target = shared->target;
    if (!mayReplace) {
      // Whatever sits at the name (a file, a link, a folder) stays.
      QStringList taken;
      for (int n = 1; n <= kMostCopiesBeside; ++n) {
        const QFileInfo there(target);
        if (!there.exists() && !there.isSymLink()) break;
        taken << target;
        target = sync_paths::besidePath(shared->target, n);
      }
      if (taken.size() == kMostCopiesBeside)
        return shared->fail(QStringLiteral("Not replaced: %1 and %2 copies beside it are there")
                                .arg(shared->target)
                                .arg(kMostCopiesBeside - 1));
      std::lock_guard lock(shared->mutex);
      shared->keptBeside = taken;
    }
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
      if (file.device().write(piece) != piece.size()) {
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

QCoro::Task<std::shared_ptr<AtomicFile>> DownloadWriter::finish() {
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
  const bool whole = co_await finished;
  done_ = true;
  if (!whole) co_return std::shared_ptr<AtomicFile>();
  co_return shared_->file;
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

QCoro::Task<void> DownloadWriter::discard() {
  QFuture<void> gone = drop();
  co_await gone;
}

QThreadPool* DownloadWriter::commitPool() {
  // Goes with the application, once what it runs has ended.
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(2);
  }
  return pool;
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

QStringList DownloadWriter::keptBeside() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->keptBeside;
}

}  // namespace vexo
