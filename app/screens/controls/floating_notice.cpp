#include "controls/floating_notice.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QLayout>

namespace vexo {

FloatingNotice::FloatingNotice(ui::Navigator* host, Placement placement, QString closedName)
    : QWidget(host), host_(host), placement_(placement), closedName_(std::move(closedName)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &FloatingNotice::dismiss);
  host->installEventFilter(this);
  // A newly pushed route would cover the notice, so it is raised again after each stack change.
  connect(host, &ui::Navigator::stackChanged, this, [this] { raise(); });
}

ui::Navigator* FloatingNotice::hostFor(QWidget* context) {
  return context ? ui::Navigator::of(context) : ui::Navigator::root();
}

void FloatingNotice::showReplacing(QPointer<FloatingNotice>& shown, FloatingNotice* notice,
                                   int durationMs) {
  // The QPointer is already null if the old notice has been deleted.
  if (FloatingNotice* old = shown) old->dismiss();
  shown = notice;
  notice->present(durationMs);
}

void FloatingNotice::present(int durationMs) {
  place();
  show();
  raise();
  // 0 or less: until dismissed.
  if (durationMs > 0) timer_.start(durationMs);
}

void FloatingNotice::dismiss() {
  timer_.stop();
  hide();
  // The object name changes at once, while the widget itself lives until the event loop deletes
  // it.
  setObjectName(closedName_);
  deleteLater();
}

bool FloatingNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) {
    place();
    // The navigator lays its routes out after this, raising them: the
    // notice goes back above them once it has.
    QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void FloatingNotice::place() {
  if (!host_) return;
  // With a navigator 400 wide and a margin of 24, the width is min(560, 352) = 352.
  const int width = qMin(placement_.maxWidth, host_->width() - 2 * placement_.margin);
  // A derived class must have set a layout before the notice is placed.
  const int height = qMax(placement_.minHeight, layout()->heightForWidth(width));
  setGeometry((host_->width() - width) / 2, host_->height() - placement_.margin - height, width,
              height);
}

}  // namespace vexo
