#pragma once

#include <QString>
#include <functional>
#include <mutex>

namespace vexo {

// A hook that tests set to run on a worker before each of its jobs (to hold
// a job back, or to see which ran). It may be set while jobs run; it runs
// outside the lock, so that a hook that waits holds up only its own job.
class JobGate {
 public:
  void set(std::function<void(const QString& key)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  // Runs the hook for `key`, when there is one.
  void pass(const QString& key) const {
    std::function<void(const QString&)> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook) hook(key);
  }

 private:
  mutable std::mutex mutex_;
  std::function<void(const QString&)> hook_;
};

}  // namespace vexo
