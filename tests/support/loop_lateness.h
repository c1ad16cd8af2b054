#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace vexo::test {

// How long the UI thread goes without a turn of its event loop, which is
// how long a click or a paint would have waited: a precise timer asks every
// `tick`, and the longest time between two of its answers is the longest
// pause. Work that the test itself runs on the UI thread between start()
// and stop() counts too.
class LoopLateness : public QObject {
 public:
  explicit LoopLateness(std::chrono::milliseconds tick = std::chrono::milliseconds(5)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(tick);
    connect(&timer_, &QTimer::timeout, this, [this] { lap(); });
  }

  void start() {
    longest_ = 0;
    turns_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // Stops; the time since the last turn counts as a pause too.
  void stop() {
    if (!timer_.isActive()) return;
    lap();
    timer_.stop();
  }

  // The longest pause in milliseconds, the tick included.
  qint64 longestMs() const { return longest_; }
  // The turns seen.
  int turns() const { return turns_; }

 private:
  void lap() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
    ++turns_;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  int turns_ = 0;
};

}  // namespace vexo::test
