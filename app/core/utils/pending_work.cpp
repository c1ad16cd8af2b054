#include "utils/pending_work.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>

namespace vexo {
namespace {

struct Holder {
  QPointer<QObject> owner;
  PendingWork::Pending pending;
  PendingWork::Finish finish;
};

QList<Holder>& holders() {
  static QList<Holder> list;
  return list;
}

QList<Holder> liveHolders() {
  QList<Holder>& list = holders();
  list.removeIf([](const Holder& h) { return !h.owner; });
  return list;
}

// One finishAll: it resumes when its timer fires, at the limit or early
// once every holder has finished.
struct Round {
  QTimer timer;
  bool ended = false;
  bool mayGo = true;
  std::coroutine_handle<> waiter;

  Round() {
    timer.setSingleShot(true);
    // Resumed after the timer's signal has returned: the round may end
    // with the waiting coroutine.
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
      if (const std::coroutine_handle<> handle = std::exchange(waiter, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
  }
  struct Fired {
    Round* round;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle) { round->waiter = handle; }
    void await_resume() const {}
  };
};

QCoro::Task<void> finishEach(std::shared_ptr<Round> round, PendingWork::Reason reason) {
  for (const Holder& holder : liveHolders()) {
    if (!holder.owner || !holder.pending()) continue;
    const PendingWork::Finish finish = holder.finish;
    if (!co_await finish(reason)) round->mayGo = false;
  }
  round->ended = true;
  round->timer.start(0);
}

}  // namespace

void PendingWork::add(QObject* owner, Pending pending, Finish finish) {
  liveHolders();
  holders().append({owner, std::move(pending), std::move(finish)});
}

bool PendingWork::any() {
  for (const Holder& holder : liveHolders())
    if (holder.owner && holder.pending()) return true;
  return false;
}

QCoro::Task<bool> PendingWork::finishAll(Reason reason, std::chrono::milliseconds limit) {
  auto round = std::make_shared<Round>();
  round->timer.start(limit);
  finishEach(round, reason);
  // The timer runs in every case: started at the limit, or again with no
  // delay once every holder has finished.
  co_await Round::Fired{round.get()};
  co_return round->ended && round->mayGo;
}

}  // namespace vexo
