#pragma once

#include <QObject>
#include <functional>

namespace vexo {

// The clock and timers an image upload runs on: the epoch milliseconds that
// name the uploaded file, the periodic tick of its progress bar and the
// delayed return to "idle". Tests give a clock they move by hand.
class ImageUploadClock {
 public:
  virtual ~ImageUploadClock() = default;

  // Milliseconds since the Unix epoch.
  virtual qint64 epochMs() const = 0;
  // Calls `tick` every `intervalMs` until the returned object is deleted; the
  // object is a child of `owner`, so the ticks also end with it.
  virtual QObject* every(QObject* owner, int intervalMs, std::function<void()> tick) = 0;
  // Calls `action` once after `delayMs`, unless `owner` is gone by then.
  virtual void after(QObject* owner, int delayMs, std::function<void()> action) = 0;

  // The system clock with Qt timers.
  static ImageUploadClock& system();
};

}  // namespace vexo
