#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>

namespace ui {
class Navigator;
}

namespace vexo {

// Holds the closing of the app's window while a screen has work that would
// be lost (PendingWork: unsaved edits, a recording, voice notes not stored):
// the close waits until that work has finished, then goes on. When the work
// does not finish (a save failed, the user chose to stay) or takes longer
// than the limit (the time the user takes to answer not counted), the
// window stays open, and closing it again asks again.
class WindowCloseGuard : public QObject {
  Q_OBJECT
 public:
  // Guards the window that holds `navigator`, whichever window that is at
  // the time it is closed.
  static WindowCloseGuard* install(ui::Navigator* navigator,
                                   std::chrono::milliseconds limit = std::chrono::seconds(30));

 signals:
  // The pending work has been asked to finish and the close was let through
  // (`closed`) or held back.
  void finished(bool closed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowCloseGuard(ui::Navigator* navigator, std::chrono::milliseconds limit);
  QCoro::Task<void> finishThenClose(QPointer<QWidget> window);

  // Held as a widget: the close that the navigator's own destruction sends
  // arrives when only its QWidget part is left.
  QPointer<QWidget> navigator_;
  std::chrono::milliseconds limit_;
  bool finishing_ = false;
  bool passing_ = false;
};

}  // namespace vexo
