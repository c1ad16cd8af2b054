#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "controller/background_task_manager.h"
#include "controls/elided_label.h"
#include "controls/linear_bar.h"

class QLabel;
class QToolButton;

namespace vexo {

class ElidedLabel;
class LinearBar;
class IconView;
class ProgressRing;

// One task row of the tasks panel: the type arrow in the status colour, the
// name and the status text, and at the right the status glyph, a progress
// ring while copying, or a retry button before the error mark. While
// copying, a bar with the percentage and the byte counts; after a failure, a
// red box with the error.
class TaskItemWidget : public QWidget {
  Q_OBJECT
 public:
  TaskItemWidget(BackgroundTaskRef task, BackgroundTaskManager& manager, QWidget* parent = nullptr);
  const BackgroundTaskRef& task() const { return task_; }
  // Follows the task's fields as they are now.
  void refresh();

  // A byte count in units of 1024: B, KB and MB with one decimal, GB with two.
  static QString _formatBytes(qint64 bytes);

  QString statusText() const;
  QString percentText() const;
  QString bytesText() const;  // "" when not shown
  QString errorText() const;  // "" when not shown
  bool retryShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BackgroundTaskRef task_;
  QPointer<BackgroundTaskManager> manager_;
  IconView* typeIcon_;
  ElidedLabel* name_;
  QLabel* status_;
  IconView* statusIcon_;
  ProgressRing* ring_;
  QToolButton* retry_;
  QWidget* progressBlock_;
  LinearBar* bar_;
  QLabel* percent_;
  QLabel* bytes_;
  QWidget* errorBlock_;
  ElidedLabel* error_;
  QColor statusColor_;
  // The status the row shows: its colours, icons and texts change only with it.
  std::optional<TaskStatus> shownStatus_;
};

}  // namespace vexo
