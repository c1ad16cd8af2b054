#pragma once

#include <QtGlobal>
#include <functional>

namespace vexo {

// The recorded time of a voice note: it runs only while recording, stands
// still while paused and goes on from there. It reads a monotonic clock in
// milliseconds; tests put their own clock in place.
class RecordingStopwatch {
 public:
  using Clock = std::function<qint64()>;

  // The clock every new stopwatch reads (empty: the steady clock).
  static Clock& clock();

  RecordingStopwatch();

  void start();
  void stop();
  void reset();
  bool isRunning() const { return running_; }
  qint64 elapsedMs() const;

 private:
  qint64 now() const;

  Clock clock_;
  bool running_ = false;
  qint64 startedAt_ = 0;
  qint64 banked_ = 0;  // the time of the runs before the current one
};

}  // namespace vexo
