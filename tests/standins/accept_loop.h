#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace vexo::test {

// Runs the accept loop of `server` (already bound) on `thread` and returns
// once it runs: a stop() that came before would be lost, and joining the
// thread would then hang.
inline void startAcceptLoop(httplib::Server& server, std::thread& thread) {
  thread = std::thread([&server] { server.listen_after_bind(); });
  // UNAVOIDABLE: cpp-httplib 0.11 tells nobody that its loop has started;
  // is_running() is the only sign, so it is polled (a few ms at most).
  for (int i = 0; i < 500 && !server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace vexo::test
