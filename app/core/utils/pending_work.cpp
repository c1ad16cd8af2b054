#include "utils/pending_work.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <deque>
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

void resumeLater(std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// A point a coroutine waits at until something wakes it. It always resumes
// from the event loop, after whatever woke it has returned, even when it
// was woken before it came to wait: whoever awaits a round (a close event's
// filter) is never re-entered.
struct Wakeup {
  bool woken = false;
  std::coroutine_handle<> waiter;

  void wake() {
    woken = true;
    if (const std::coroutine_handle<> handle = std::exchange(waiter, {})) resumeLater(handle);
  }
  struct Awaiter {
    Wakeup* point;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      if (point->woken)
        resumeLater(handle);
      else
        point->waiter = handle;
    }
    void await_resume() const {}
  };
  Awaiter operator co_await() { return Awaiter{this}; }
};

// One finishAll. It ends when every holder has finished or its clock runs
// out; the clock runs only while nobody waits for the user.
struct Round {
  QTimer clock;
  std::chrono::milliseconds left{0};
  bool finished = false;
  bool expired = false;
  bool mayGo = true;
  Wakeup ended;

  void startClock() {
    if (!ended.woken) clock.start(left);
  }
  void stopClock() {
    if (!clock.isActive()) return;
    left = std::chrono::milliseconds(std::max(0, clock.remainingTime()));
    clock.stop();
  }
};

struct Rounds {
  // The running round: while it runs, the next ones wait their turn.
  std::shared_ptr<Round> current;
  bool busy = false;
  std::deque<std::shared_ptr<Wakeup>> waiting;
  int waitingForUser = 0;
};

Rounds& rounds() {
  static Rounds state;
  return state;
}

QCoro::Task<void> finishEach(std::shared_ptr<Round> round, PendingWork::Reason reason) {
  for (const Holder& holder : liveHolders()) {
    if (round->expired) co_return;
    if (!holder.owner || !holder.pending()) continue;
    const PendingWork::Finish finish = holder.finish;
    if (!co_await finish(reason)) round->mayGo = false;
  }
  round->finished = true;
  round->clock.stop();
  round->ended.wake();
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
  Rounds& state = rounds();
  if (state.busy) {
    // The running round hands its turn on when it ends (busy stays raised).
    auto turn = std::make_shared<Wakeup>();
    state.waiting.push_back(turn);
    co_await *turn;
  }
  state.busy = true;
  auto round = std::make_shared<Round>();
  state.current = round;
  round->left = limit;
  round->clock.setSingleShot(true);
  QObject::connect(&round->clock, &QTimer::timeout, &round->clock, [r = round.get()] {
    r->expired = true;
    r->ended.wake();
  });
  if (state.waitingForUser == 0) round->startClock();
  finishEach(round, reason);
  co_await round->ended;
  const bool mayGo = round->finished && round->mayGo;
  round->clock.stop();
  if (state.current == round) state.current.reset();
  if (state.waiting.empty()) {
    state.busy = false;
  } else {
    const std::shared_ptr<Wakeup> next = state.waiting.front();
    state.waiting.pop_front();
    next->wake();
  }
  co_return mayGo;
}

PendingWork::WaitingForUser::WaitingForUser() {
  Rounds& state = rounds();
  if (state.waitingForUser++ == 0 && state.current) state.current->stopClock();
}

PendingWork::WaitingForUser::~WaitingForUser() {
  Rounds& state = rounds();
  if (--state.waitingForUser == 0 && state.current) state.current->startClock();
}

}  // namespace vexo
