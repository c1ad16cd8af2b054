#include "cloud_common/worker_pool.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <mutex>

namespace vexo::cloud {
namespace {

std::atomic<bool> g_shuttingDown{false};

// At the application's end: stop the transfers and wait for the workers, so
// that no worker outlives the objects it answers through.
void shutdownWorkers();

QThreadPool* pool() {
  // Lives for the process; the application's end drains it (below).
  static QThreadPool* p = [] {
    auto* created = new QThreadPool;
    created->setMaxThreadCount(8);
    created->setExpiryTimeout(30000);
    if (QCoreApplication::instance()) qAddPostRoutine(shutdownWorkers);
    return created;
  }();
  return p;
}

void shutdownWorkers() {
  g_shuttingDown = true;
  pool()->waitForDone(10000);
}

}  // namespace

void runInBackground(std::function<void()> job) { pool()->start(std::move(job)); }

const std::atomic<bool>& shuttingDown() { return g_shuttingDown; }

}  // namespace vexo::cloud
