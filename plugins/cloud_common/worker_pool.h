// The cloud kit's worker threads: every network exchange runs there, never on
// the UI thread.
#pragma once

#include <atomic>
#include <functional>

namespace vexo::cloud {

// Runs `job` on a worker thread.
void runInBackground(std::function<void()> job);

// Raised when the process shuts down: running transfers stop at their next
// progress tick.
const std::atomic<bool>& shuttingDown();

}  // namespace vexo::cloud
