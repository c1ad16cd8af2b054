#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <optional>
#include <type_traits>

namespace vexo {

// Runs `work` on a thread of the global pool and hands its result to the
// awaiting coroutine whole, moved out. (Awaiting a QFuture copies the result
// and leaves the original in the future for a while, so a long implicitly
// shared list in it would be copied whole on its first change.) `work` may
// change what it captured.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> onWorker(Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto slot = std::make_shared<std::optional<Result>>();
  // Named, not temporaries of the co_await expression: GCC mishandles those.
  QFuture<void> done =
      QtConcurrent::run([slot, work = std::move(work)]() mutable { slot->emplace(work()); });
  co_await done;
  co_return std::move(**slot);
}

}  // namespace vexo
