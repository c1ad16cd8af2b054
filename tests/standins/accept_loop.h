#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace vexo::test {

// Makes the listening socket of `server` hold its port alone. cpp-httplib
// 0.11 sets SO_REUSEPORT, with which a second program's stand-in binds a
// port that another one listens on, and the system then hands the
// connections to either of the two (another run's stand-in, with its own
// keys and accounts, answers half the requests). Only SO_REUSEADDR: a port
// that a stand-in just left binds again, one in use does not. Called before
// the bind.
inline void holdPortAlone(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
  });
}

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
