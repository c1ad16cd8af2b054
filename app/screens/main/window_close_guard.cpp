/*
 * Holds back the close of the navigator's window while PendingWork reports work. The filter sits
 * on the whole application and swallows that one close event; finishThenClose then asks all
 * pending work to finish within limit_, and closes the window itself afterwards. While a round
 * runs, finishing_ holds every further close without starting a second round. passing_ lets the
 * guard's own close through the filter.
 */
#include "main/window_close_guard.h"

#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include "utils/log.h"
#include "utils/pending_work.h"

namespace vexo {

WindowCloseGuard::WindowCloseGuard(ui::Navigator* navigator, std::chrono::milliseconds limit)
    : QObject(navigator), navigator_(navigator), limit_(limit) {}

WindowCloseGuard* WindowCloseGuard::install(ui::Navigator* navigator,
                                            std::chrono::milliseconds limit) {
  auto* guard = new WindowCloseGuard(navigator, limit);
  // On the application: the window is the host's, and it may be made the
  // navigator's window only after this runs.
  qApp->installEventFilter(guard);
  return guard;
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
  // Non-close events, widgets other than the one holding the navigator now, and the guard's own
  // close are all let through untouched.
  if (event->type() != QEvent::Close || passing_ || !navigator_ || !watched->isWidgetType())
    return false;
  auto* window = static_cast<QWidget*>(watched);
  if (window != navigator_->window()) return false;
  if (!finishing_ && !PendingWork::any()) return false;
  event->ignore();
  if (!finishing_) finishThenClose(window);
  return true;
}

QCoro::Task<void> WindowCloseGuard::finishThenClose(QPointer<QWidget> window) {
  QPointer<WindowCloseGuard> self(this);
  finishing_ = true;
  const bool mayClose = co_await PendingWork::finishAll(PendingWork::Reason::windowClose, limit_);
  // The guard may have been destroyed with the navigator during the wait.
  if (!self) co_return;
  log(lcApp(), QStringLiteral("Window close: open screens' pending work ") +
                   (mayClose ? QStringLiteral("finished")
                             : QStringLiteral("not finished; the window stays")));
  finishing_ = false;
  if (!mayClose || !window) {
    emit finished(false);
    co_return;
  }
  // Closing may take the navigator, and this guard with it.
  passing_ = true;
  const bool closed = window->close();
  if (!self) co_return;
  passing_ = false;
  emit finished(closed);
}

}  // namespace vexo
