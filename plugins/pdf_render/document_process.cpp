#include "document_process.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>

#include "pdf_worker_protocol.h"

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace vexo::pdf {

DocumentProcess::DocumentProcess(const QString& program, Limits limits, QObject* parent)
    : QObject(parent), limits_(limits) {
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { lose(true); });
  process_ = new QProcess(this);
  process_->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process_, &QProcess::readyReadStandardOutput, this, [this] { readReplies(); });
  QObject::connect(process_, &QProcess::finished, this, [this] { lose(false); });
  QObject::connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart || error == QProcess::Crashed) lose(false);
  });
  QStringList arguments{QString::number(limits_.memoryBytes), QString::number(limits_.cpuMs)};
#if defined(Q_OS_LINUX)
  // Pages come back through shared memory rather than the pipe: no copies
  // through the kernel, and no fresh memory for each page. Its size is
  // sealed before the worker gets it: a worker taken over by its file could
  // otherwise shrink the memory under the app's mapping, and the app would
  // fault reading a page there. Where it cannot be sealed, pages come
  // through the pipe.
  pixelsFd_ = ::memfd_create("vexo-pdf-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (pixelsFd_ >= 0 &&
      (::ftruncate(pixelsFd_, SharedPixels::kFileBytes) != 0 ||
       ::fcntl(pixelsFd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
    ::close(pixelsFd_);
    pixelsFd_ = -1;
  }
  if (pixelsFd_ >= 0) arguments.append(QString::number(pixelsFd_));
  // The worker's allocator backs its memory with huge pages where the
  // kernel lets it (2 MiB a fault in place of 512 of 4 KiB): a page's image
  // is a few MiB, and the renderer takes and gives back memory all along.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
  if (!tunables.contains(QLatin1String("glibc.malloc.hugetlb=")))
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       tunables.isEmpty() ? QStringLiteral("glibc.malloc.hugetlb=1")
                                          : tunables + QStringLiteral(":glibc.malloc.hugetlb=1"));
  process_->setProcessEnvironment(environment);
  const int fd = pixelsFd_;
  const pid_t app = ::getpid();
  process_->setChildProcessModifier([fd, app] {
    // Killed by the kernel once the thread that starts it ends, with the
    // app or on its own; and never started for an app already gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != app) ::_exit(127);
    // The worker alone inherits the shared memory.
    if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
  });
#endif
  process_->start(program, arguments, QIODevice::ReadWrite);
  // No request reaches a worker that is not confined yet.
  if (process_->state() != QProcess::NotRunning && !confine()) lose(false);
}

DocumentProcess::~DocumentProcess() {
  abandon();
  pixels_.unmap();
#if defined(Q_OS_LINUX)
  if (pixelsFd_ >= 0) ::close(pixelsFd_);
#elif defined(Q_OS_WIN)
  if (job_) CloseHandle(job_);
#endif
}

#if defined(Q_OS_WIN)
namespace {

// The limits of a worker's job: ended with the job's last handle, and on
// an unhandled exception without a dialog; `memoryBytes` of memory; with
// `cpuTicks` > 0, that much user-mode processor time (100 ns ticks).
bool setJobLimits(HANDLE job, qint64 memoryBytes, LONGLONG cpuTicks) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                          JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
                                          JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  info.ProcessMemoryLimit = SIZE_T(memoryBytes);
  if (cpuTicks > 0) {
    info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = cpuTicks;
  }
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info,
                                 DWORD(sizeof info)) != FALSE;
}

}  // namespace
#endif

bool DocumentProcess::confine() {
#if defined(Q_OS_WIN)
  const qint64 pid = process_->processId();
  if (pid <= 0) return false;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return false;
  job_ = job;
  if (!setJobLimits(job, limits_.memoryBytes, 0)) return false;
  // The worker cannot go before this: QProcess holds its handle, so the
  // id names it still.
  HANDLE worker = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
  if (!worker) return false;
  const BOOL assigned = AssignProcessToJobObject(job, worker);
  CloseHandle(worker);
  return assigned != FALSE;
#else
  return true;
#endif
}

void DocumentProcess::limitProcessorTime() {
#if defined(Q_OS_WIN)
  if (!job_) return;
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION used{};
  if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &used,
                                 DWORD(sizeof used), nullptr))
    return;
  setJobLimits(job_, limits_.memoryBytes,
               used.TotalUserTime.QuadPart + LONGLONG(limits_.cpuMs) * 10000);
#endif
}

void DocumentProcess::call(const QByteArray& request, Done done, Priority priority,
                           bool droppable) {
  if (lost_) {
    done(Outcome{});
    return;
  }
  Request queued{request, std::move(done), priority, droppable};
  if (priority == Priority::now) {
    const auto firstAhead = std::find_if(waiting_.begin(), waiting_.end(), [](const Request& r) {
      return r.priority == Priority::ahead;
    });
    waiting_.insert(firstAhead, std::move(queued));
  } else {
    waiting_.push_back(std::move(queued));
  }
  sendNext();
}

int DocumentProcess::dropWaiting() {
  std::deque<Request> dropped;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->droppable) {
      dropped.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (Request& request : dropped) {
    Outcome outcome;
    outcome.dropped = true;
    request.done(outcome);
  }
  return int(dropped.size());
}

void DocumentProcess::abandon() { lose(false); }

void DocumentProcess::sendNext() {
  if (lost_ || running_ || waiting_.empty()) return;
  Request next = std::move(waiting_.front());
  waiting_.pop_front();
  running_ = std::move(next.done);
  limitProcessorTime();
  process_->write(worker::frameHead(next.bytes.size()) + next.bytes);
  timer_->start(limits_.callMs);
}

void DocumentProcess::readReplies() {
  while (!lost_) {
    if (frameLength_ < 0) {
      if (process_->bytesAvailable() < 4) return;
      char head[4];
      process_->read(head, sizeof head);
      const qint64 length = worker::frameLength(head);
      if (length < 1 || length > worker::kMaxFrameBytes || !running_) {
        lose(false);  // a worker that says what nobody asked is not trusted further
        return;
      }
      frameLength_ = length;
      frameFilled_ = 0;
      // The memory is kept for the next reply: paging through a document
      // does not fault fresh pages in for each one.
      frame_.resize(kHeadroom + length);
    }
    const qint64 got =
        process_->read(frame_.data() + kHeadroom + frameFilled_, frameLength_ - frameFilled_);
    if (got <= 0) return;
    frameFilled_ += got;
    if (frameFilled_ < frameLength_) continue;
    Outcome outcome;
    outcome.answered = true;
    outcome.reply = QByteArray::fromRawData(frame_.constData() + kHeadroom, frameLength_);
    outcome.headroom = frame_.data();
    worker::PageHead head{};
    if (frameLength_ >= 1 + qint64(sizeof head) &&
        worker::ReplyKind(outcome.reply.at(0)) == worker::ReplyKind::pageShared) {
      std::memcpy(&head, outcome.reply.constData() + 1, sizeof head);
      if (head.width > 0 && head.height > 0 &&
          qint64(head.width) * head.height <= worker::kMaxRenderPixels) {
        char* memory =
            pixels_.map(pixelsFd_, qint64(head.width) * head.height * 4, SharedPixels::Use::read);
        if (memory) outcome.pixels = memory + SharedPixels::kPixelsAt;
      }
    }
    frameLength_ = -1;
    Done done = std::move(running_);
    running_ = nullptr;
    timer_->stop();
    // The next request goes to the worker only now: until then the shared
    // memory is this reply's.
    done(outcome);
    sendNext();
  }
}

namespace {

Q_LOGGING_CATEGORY(lcPdfWorker, "vexo.plugin.pdf", QtInfoMsg)

// Says why a worker ended when it ended by itself or past its time; an end
// the plug-in asked for (a closed document, a worker ended for room) says
// nothing.
void logEnd(const QProcess& process, bool timedOut, const DocumentProcess::Limits& limits) {
  const qint64 memoryMiB = limits.memoryBytes >> 20;
  if (timedOut) {
    qCInfo(lcPdfWorker, "PDF worker stopped: its request took longer than %d ms", limits.callMs);
    return;
  }
  if (process.state() != QProcess::NotRunning) return;
  if (process.error() == QProcess::FailedToStart) {
    qCInfo(lcPdfWorker, "PDF worker could not start: %s", qUtf8Printable(process.errorString()));
    return;
  }
  const int code = process.exitCode();
  if (process.exitStatus() == QProcess::NormalExit && code == 0) return;
#if defined(Q_OS_LINUX)
  if (process.exitStatus() == QProcess::CrashExit) {
    // Past the processor-time limit the kernel sends SIGXCPU; memory that
    // runs out past the address-space limit aborts the worker.
    if (code == SIGXCPU)
      qCInfo(lcPdfWorker, "PDF worker ended: past its processor time (%d ms a request)",
             limits.cpuMs);
    else if (code == SIGABRT)
      qCInfo(lcPdfWorker, "PDF worker ended: out of memory (limit %lld MiB)", memoryMiB);
    else
      qCInfo(lcPdfWorker, "PDF worker ended by signal %d", code);
    return;
  }
#endif
  // Windows: the job object ends a worker past its processor time or
  // memory with an exit code of its own.
  qCInfo(lcPdfWorker,
         "PDF worker ended with exit code %d (limits: %d ms of processor time a request, %lld "
         "MiB of memory)",
         code, limits.cpuMs, memoryMiB);
}

}  // namespace

void DocumentProcess::lose(bool timedOut) {
  if (lost_) return;
  logEnd(*process_, timedOut, limits_);
  lost_ = true;
  timer_->stop();
  process_->disconnect(this);
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
  Done ran = std::exchange(running_, nullptr);
  std::deque<Done> lostCalls;
  for (Request& request : waiting_) lostCalls.push_back(std::move(request.done));
  waiting_.clear();
  if (ran) {
    Outcome outcome;
    outcome.timedOut = timedOut;
    outcome.ran = true;
    ran(outcome);
  }
  for (Done& done : lostCalls) {
    Outcome outcome;
    outcome.timedOut = timedOut;
    done(outcome);
  }
}

}  // namespace vexo::pdf
