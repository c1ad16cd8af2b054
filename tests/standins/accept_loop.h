#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace vexo::test {

// The listening socket's options: a port that another socket listens on is
// refused, one that a stand-in has just left (its closed connections still
// waiting out their time there) binds again. (cpp-httplib's own options
// share the port with any other program that asks the same, so that two
// stand-ins would split the requests, and without SO_REUSEADDR a stand-in
// that comes back on the port it had is refused for a minute.)
inline void useOwnPort(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
  });
}

// Binds `server` to `port` on `host` only when no other socket listens
// there.
inline bool bindAlone(httplib::Server& server, const std::string& host, int port) {
  useOwnPort(server);
  return server.bind_to_port(host, port);
}

// Binds `server` to a port of the system's choice on `host` and returns it
// (0 when none).
inline int bindAnyAlone(httplib::Server& server, const std::string& host) {
  useOwnPort(server);
  const int port = server.bind_to_any_port(host);
  return port > 0 ? port : 0;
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
