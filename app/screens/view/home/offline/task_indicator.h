#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "controls/progress_ring.h"

class QLabel;

namespace vexo {

// The task indicator: a small ring filled to the overall progress and
// "<n> active" while tasks are active; with none active but failed tasks
// kept, a full red ring and "<n> failed", so that the panel stays
// reachable. Hidden otherwise.
class TaskIndicator : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TaskIndicator(QWidget* parent = nullptr);
  void setState(int activeCount, double progress, int failedCount = 0);
  QString text() const;
  double progress() const;
  bool showsFailure() const { return failure_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProgressRing* ring_;
  QLabel* label_;
  bool failure_ = false;
};

}  // namespace vexo
