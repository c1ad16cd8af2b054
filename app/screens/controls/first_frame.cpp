#include "controls/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace vexo::first_frame {
namespace {

// The longest the work waits for a paint that does not come.
constexpr int kLatestMs = 1000;

// Watches one widget's paints until the first one on the screen.
class Watch : public QObject {
 public:
  Watch(QWidget* widget, std::function<void()> then)
      : QObject(widget), widget_(widget), then_(std::move(then)) {
    widget->installEventFilter(this);
    QTimer::singleShot(kLatestMs, this, [this] { fire(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint && widget_->isVisible()) {
      // After the paint and the flush that puts it on the screen.
      QTimer::singleShot(0, this, [this] { fire(); });
    }
    return false;
  }

 private:
  void fire() {
    if (!then_) return;
    widget_->removeEventFilter(this);
    const std::function<void()> then = std::exchange(then_, {});
    deleteLater();
    then();
  }

  QWidget* widget_;
  std::function<void()> then_;
};

}  // namespace

void after(QWidget* widget, std::function<void()> then) {
  if (!widget || !then) return;
  new Watch(widget, std::move(then));
}

}  // namespace vexo::first_frame
