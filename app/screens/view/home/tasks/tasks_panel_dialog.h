#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "controller/background_task_manager.h"
#include "controls/elided_label.h"
#include "controls/linear_bar.h"
#include "view/home/tasks/task_item_widget.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QToolButton;

namespace vexo {

class ElidedLabel;
class LinearBar;
class IconView;
class ProgressRing;

// The modal panel of the background copy tasks: overall progress with the
// counts of active, done and failed tasks, the task rows newest first, and
// "Clear Completed" and "Close". It finds the app-wide task store itself and
// follows it live; closing it leaves the tasks running.
class TasksPanelDialog : public QWidget {
  Q_OBJECT
 public:
  explicit TasksPanelDialog(QWidget* parent = nullptr);
  explicit TasksPanelDialog(BackgroundTaskManager& manager, QWidget* parent = nullptr);

  // Opens the panel over the navigator of `context`; a click outside closes it.
  static void show(QWidget* context);
  static void show(QWidget* context, BackgroundTaskManager& manager);

  QSize sizeHint() const override;

  // What the panel shows now (tests and the screenshots).
  bool summaryShown() const;
  QString summaryText() const;
  QList<int> badgeCounts() const;  // active, done, failed
  QString totalText() const;
  bool clearShown() const;
  bool emptyShown() const;
  QList<TaskItemWidget*> rows() const { return rows_; }
  QPushButton* clearButton() const { return clear_; }
  QToolButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  QWidget* _buildHeader();
  QWidget* _buildProgressSummary();
  QWidget* _buildTasksList();
  QWidget* _buildFooter();
  QWidget* _buildStatBadge(const QString& label, const QColor& color, QLabel** count);
  void rebuild();
  void closePanel();

  BackgroundTaskManager& manager_;
  QToolButton* close_ = nullptr;
  QWidget* summary_ = nullptr;
  LinearBar* overallBar_ = nullptr;
  QLabel* overallText_ = nullptr;
  QLabel* activeCount_ = nullptr;
  QLabel* doneCount_ = nullptr;
  QLabel* failedCount_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listHost_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QWidget* empty_ = nullptr;
  QList<TaskItemWidget*> rows_;
  QLabel* total_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace vexo
