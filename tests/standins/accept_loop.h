#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace vexo::test {

// Binds `server` to `port` on `host` only when no other socket listens
// there. (cpp-httplib's own options share the port with any other program
// that asks the same: two stand-ins would then split the requests.)
inline bool bindAlone(httplib::Server& server, const std::string& host, int port) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
  });
  return server.bind_to_port(host, port);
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
