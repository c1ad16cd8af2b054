#include "document_process.h"

#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "pdf_worker_protocol.h"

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
  process_->start(program, {QString::number(limits_.memoryBytes)}, QIODevice::ReadWrite);
}

DocumentProcess::~DocumentProcess() { abandon(); }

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
    frameLength_ = -1;
    Done done = std::move(running_);
    running_ = nullptr;
    timer_->stop();
    sendNext();
    done(outcome);
  }
}

void DocumentProcess::lose(bool timedOut) {
  if (lost_) return;
  lost_ = true;
  timer_->stop();
  process_->disconnect(this);
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
  std::deque<Done> lostCalls;
  if (running_) lostCalls.push_back(std::exchange(running_, nullptr));
  for (Request& request : waiting_) lostCalls.push_back(std::move(request.done));
  waiting_.clear();
  for (Done& done : lostCalls) done(Outcome{false, timedOut, {}, false});
}

}  // namespace vexo::pdf
