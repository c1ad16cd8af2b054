/*
 * Measures recorded time by banking the length of each finished run and adding the current run
 * while one is going. Repeated start or stop calls change nothing.
 */
#include "view/audio/recording_stopwatch.h"

#include <QElapsedTimer>

namespace vexo {

// A clock set here is copied into each stopwatch when it is made, so changing it later leaves
// existing stopwatches on their old clock.
RecordingStopwatch::Clock& RecordingStopwatch::clock() {
  static Clock clock;
  return clock;
}

RecordingStopwatch::RecordingStopwatch() : clock_(clock()) {}

qint64 RecordingStopwatch::now() const {
  if (clock_) return clock_();
  // With no clock installed, time counts from the first call of this fallback, on one monotonic
  // timer for the whole process.
  static const QElapsedTimer since = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return since.elapsed();
}

void RecordingStopwatch::start() {
  if (running_) return;
  running_ = true;
  startedAt_ = now();
}

void RecordingStopwatch::stop() {
  if (!running_) return;
  // Clamped at zero, so a clock that steps back cannot shrink the total.
  banked_ += qMax<qint64>(0, now() - startedAt_);
  running_ = false;
}

void RecordingStopwatch::reset() {
  banked_ = 0;
  // A running stopwatch restarts its current run from now, so it reads zero and keeps counting.
  if (running_) startedAt_ = now();
}

qint64 RecordingStopwatch::elapsedMs() const {
  return banked_ + (running_ ? qMax<qint64>(0, now() - startedAt_) : 0);
}

}  // namespace vexo
