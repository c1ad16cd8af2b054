/*
 * Supplies the real clock for image uploads: wall-clock epoch milliseconds, a repeating QTimer
 * parented to the owner, and a single-shot Qt timer bound to the owner. system() hands out one
 * function-local static instance that every caller shares.
 */
#include "view/spreadsheet/image_upload_clock.h"

#include <QDateTime>
#include <QTimer>

namespace vexo {
namespace {

class SystemClock : public ImageUploadClock {
 public:
  qint64 epochMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

  QObject* every(QObject* owner, int intervalMs, std::function<void()> tick) override {
    auto* timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    timer->start();
    return timer;
  }

  void after(QObject* owner, int delayMs, std::function<void()> action) override {
    QTimer::singleShot(delayMs, owner, std::move(action));
  }
};

}  // namespace

ImageUploadClock& ImageUploadClock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace vexo
