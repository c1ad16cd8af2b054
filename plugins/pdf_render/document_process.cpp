#include "document_process.h"

#include <QProcess>
#include <QTimer>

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

void DocumentProcess::call(const QByteArray& request, Done done) {
  if (lost_) {
    done(Outcome{});
    return;
  }
  waiting_.push_back(std::move(done));
  process_->write(worker::frameHead(request.size()) + request);
  if (waiting_.size() == 1) armTimer();
}

void DocumentProcess::abandon() { lose(false); }

void DocumentProcess::armTimer() {
  if (waiting_.empty())
    timer_->stop();
  else
    timer_->start(limits_.callMs);
}

void DocumentProcess::readReplies() {
  inbox_ += process_->readAllStandardOutput();
  while (!lost_ && inbox_.size() >= 4) {
    const qint64 length = worker::frameLength(inbox_.constData());
    if (length < 1 || length > worker::kMaxFrameBytes || waiting_.empty()) {
      lose(false);  // a worker that says what nobody asked is not trusted further
      return;
    }
    if (inbox_.size() < 4 + length) {
      inbox_.reserve(4 + length);
      return;
    }
    Outcome outcome;
    outcome.answered = true;
    outcome.reply = inbox_.mid(4, length);
    inbox_.remove(0, 4 + length);
    Done done = std::move(waiting_.front());
    waiting_.pop_front();
    armTimer();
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
  std::deque<Done> waiting;
  waiting.swap(waiting_);
  for (Done& done : waiting) done(Outcome{false, timedOut, {}});
}

}  // namespace vexo::pdf
