#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "utils/exception.h"

namespace vexo {

namespace on_worker_detail {

inline std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}
inline std::function<void()>& hookSlot() {
  static std::function<void()> hook;
  return hook;
}
inline std::function<void()> hook() {
  const std::lock_guard<std::mutex> lock(hookMutex());
  return hookSlot();
}

}  // namespace on_worker_detail

// Tests only: `hook` runs on the worker at the start of every job (empty:
// none), so that a test can hold a job or see where it ran.
inline void setWorkerHook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> lock(on_worker_detail::hookMutex());
  on_worker_detail::hookSlot() = std::move(hook);
}

// Runs `work` on a thread of the global pool and hands its result to the
// awaiting coroutine whole, moved out. (Awaiting a QFuture copies the result
// and leaves the original in the future for a while, so a long implicitly
// shared list in it would be copied whole on its first change.) `work` may
// change what it captured. What it captured is let go on the worker, before
// the result is handed over: a buffer of megabytes moved into it is freed
// there, never on the awaiting (UI) thread. An exception of `work` does not
// cross threads: it is thrown in the awaiting coroutine as an Exception with
// its text.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> onWorker(Work work) {
  using Result = std::invoke_result_t<Work&>;
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, Result>;
  struct Outcome {
    std::optional<Slot> value;
    QString error;
  };
  auto outcome = std::make_shared<Outcome>();
  // Named, not temporaries of the co_await expression: GCC mishandles those.
  QFuture<void> done =
      QtConcurrent::run([outcome, held = std::optional<Work>(std::move(work))]() mutable {
        try {
          if (const std::function<void()> hook = on_worker_detail::hook()) hook();
          if constexpr (std::is_void_v<Result>) {
            (*held)();
            outcome->value.emplace(true);
          } else {
            outcome->value.emplace((*held)());
          }
        } catch (const Exception& e) {
          outcome->error = e.message();
        } catch (const std::exception& e) {
          outcome->error = QString::fromUtf8(e.what());
        }
        held.reset();
      });
  co_await done;
  if (!outcome->value) throw Exception(outcome->error);
  if constexpr (!std::is_void_v<Result>) co_return std::move(*outcome->value);
}

}  // namespace vexo
