#pragma once

#include <QList>
#include <QWidget>

#include "controller/background_task_manager.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vexo {

// The offline folder files page's own panel of the background copy tasks: a
// white dialog with one row per task (arrow, name, status glyph, a 6 pixel
// bar and the percentage, or "Failed" with "Retry"), "No active tasks" when
// there are none, and "Clear Completed". It follows the task store live.
class FilesTasksPanel : public QWidget {
  Q_OBJECT
 public:
  explicit FilesTasksPanel(BackgroundTaskManager& manager, QWidget* parent = nullptr);
  static void show(QWidget* context, BackgroundTaskManager& manager);
  QSize sizeHint() const override;

  // One row as shown (tests and the screenshots).
  struct RowView {
    QString name;
    QString statusGlyph;  // "clock", "sync", "check", "error"
    QColor color;
    QString caption;  // "37%" or "Failed"
    bool retry = false;
  };
  QList<RowView> rowViews() const;
  bool emptyShown() const;
  QPushButton* clearButton() const { return clear_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // One row (`_buildTaskItem`).
  QWidget* _buildTaskItem(const BackgroundTaskRef& task);
  void rebuild();

  BackgroundTaskManager& manager_;
  QScrollArea* scroll_;
  QWidget* listHost_;
  QVBoxLayout* listLayout_;
  QLabel* empty_;
  QPushButton* clear_;
  QList<QWidget*> rows_;
  QList<RowView> views_;
};

}  // namespace vexo
