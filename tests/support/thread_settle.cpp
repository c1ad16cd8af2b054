// Linked into every test program: lets the threads that are still ending
// finish before the leak check at exit looks at them.
//
// The leak checker stops every thread of the process and reads its stack. A
// thread that a thread pool has just joined may still be releasing its stack
// at that moment, and the checker's tracer then crashes on it (reported as
// "Tracer caught signal 11" after every test passed). This handler is
// registered before any test runs, so it runs after the destructors of the
// test program's statics (the thread pools among them) and before the leak
// check, which was registered first of all. It waits, up to 3 s, until the
// main thread is the only one left.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int threadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 1;
  int count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

void settleThreads() {
  // UNAVOIDABLE: a thread releasing its stack after its join signals nothing
  // to wait on; the count of the process's threads is polled instead.
  for (int i = 0; i < 300 && threadCount() > 1; ++i) usleep(10 * 1000);
}

__attribute__((constructor)) void registerSettle() { std::atexit(settleThreads); }

}  // namespace
