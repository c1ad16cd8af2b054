/*
 * Builds and updates one row of the background tasks list from a shared task reference. The
 * constructor lays out every part once (the arrow and texts, the ring, the retry button and the
 * status glyph, the progress block and the error box), then calls refresh to fit them to the task.
 * TasksPanelDialog::rebuild calls refresh again on later store changes, and refresh rereads the
 * task's fields. Styling work runs only when the status differs from the last one shown; the
 * figures are rewritten every time. The text getters read back only what is visible, and
 * paintEvent draws the rounded card, whose border marks a running task.
 */
#include "view/home/tasks/task_item_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "controller/background_task_manager.h"
#include "controls/elided_label.h"
#include "controls/linear_bar.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "controls/rounded_panel.h"
#include "utils/offline_format.h"
#include "view/home/tasks/tasks_panel_dialog.h"
#include "view/home/tasks/tasks_panel_parts.h"

namespace vexo {

using palette::withAlpha;
using namespace tasks_panel_parts;

namespace {

const QColor& kRow = palette::gray800;
const QColor& kRowBorder = palette::gray700;
const QColor& kAmber = palette::amber500;

// Maps each status to the colour of its arrow, status text and glyph; the trailing return gives
// amber to a value outside the four cases.
QColor statusColor(TaskStatus status) {
  switch (status) {
    case TaskStatus::pending:
      return kAmber;
    case TaskStatus::inProgress:
      return kIndigo;
    case TaskStatus::completed:
      return kGreen;
    case TaskStatus::failed:
      return kRed;
  }
  return kAmber;
}

// The status line's words; a value outside the four cases gets an empty string.
QString statusWord(TaskStatus status) {
  switch (status) {
    case TaskStatus::pending:
      return QStringLiteral("Waiting...");
    case TaskStatus::inProgress:
      return QStringLiteral("Transferring...");
    case TaskStatus::completed:
      return QStringLiteral("Completed");
    case TaskStatus::failed:
      return QStringLiteral("Failed");
  }
  return QString();
}

}  // namespace

QString TaskItemWidget::_formatBytes(qint64 bytes) { return offline_format::formatBytes(bytes, 1); }

TaskItemWidget::TaskItemWidget(BackgroundTaskRef task, BackgroundTaskManager& manager,
                               QWidget* parent)
    : QWidget(parent), task_(std::move(task)), manager_(&manager) {
  setObjectName(QStringLiteral("TaskItem"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 12, 12);
  column->setSpacing(10);

  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  // The arrow's direction is fixed here by the task type; afterwards only its colour changes, in
  // refresh.
  typeIcon_ = new IconView(
      task_->type == TaskType::upload ? Icon::arrowUpward : Icon::arrowDownward, 20, kAmber, this);
  first->addWidget(typeIcon_, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  name_ =
      new ElidedLabel(task_->name, 1, text_styles::plain(text_styles::buttonLabel()), kText, this);
  name_->setObjectName(QStringLiteral("taskName"));
  names->addWidget(name_);
  status_ = text(QString(), text_styles::plain(text_styles::detailMedium()), kAmber, this);
  status_->setObjectName(QStringLiteral("taskStatus"));
  names->addWidget(status_);
  first->addLayout(names, 1);
  // The ring and the status glyph share the right edge; refresh shows exactly one of them, the
  // ring only while the task is in progress.
  ring_ = new ProgressRing(22, 2.5, kIndigo, withAlpha(kIndigo, 0.25), this);
  first->addWidget(ring_, 0, Qt::AlignVCenter);
  retry_ = glyphButton(Icon::retry, kText, 18, this);
  retry_->setObjectName(QStringLiteral("taskRetry"));
  retry_->setToolTip(QStringLiteral("Retry"));
  // manager_ is a QPointer, so a click after the manager is destroyed does nothing instead of
  // calling through a dangling pointer.
  connect(retry_, &QToolButton::clicked, this, [this] {
    if (manager_) manager_->retryTask(task_->id);
  });
  first->addWidget(retry_, 0, Qt::AlignVCenter);
  statusIcon_ = new IconView(Icon::clock, 22, kAmber, this);
  first->addWidget(statusIcon_, 0, Qt::AlignVCenter);
  column->addLayout(first);

  progressBlock_ = new QWidget(this);
  auto* progress = new QVBoxLayout(progressBlock_);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(6);
  bar_ = new LinearBar(4, kIndigo, withAlpha(kIndigo, 0.2), progressBlock_);
  progress->addWidget(bar_);
  auto* numbers = new QHBoxLayout;
  percent_ =
      text(QString(), text_styles::plain(text_styles::microStrong()), kMutedText, progressBlock_);
  percent_->setObjectName(QStringLiteral("taskPercent"));
  numbers->addWidget(percent_);
  numbers->addStretch(1);
  bytes_ = text(QString(), text_styles::plain(text_styles::micro()), kMutedText, progressBlock_);
  bytes_->setObjectName(QStringLiteral("taskBytes"));
  numbers->addWidget(bytes_);
  progress->addLayout(numbers);
  column->addWidget(progressBlock_);

  errorBlock_ = new QWidget(this);
  errorBlock_->setObjectName(QStringLiteral("taskErrorBox"));
  errorBlock_->setAttribute(Qt::WA_StyledBackground);
  errorBlock_->setStyleSheet(
      palette::sheet(QStringLiteral("#taskErrorBox { background: @1; border: 1px solid @2;"
                                    " border-radius: 8px; }"),
                     {withAlpha(kRed, 0.12), withAlpha(kRed, 0.35)}));
  auto* errorRow = new QHBoxLayout(errorBlock_);
  errorRow->setContentsMargins(10, 8, 10, 8);
  errorRow->setSpacing(8);
  errorRow->addWidget(new IconView(Icon::errorThin, 16, kRed, errorBlock_), 0, Qt::AlignTop);
  // The error may take two lines before it is elided; its box is shown only for a failed task that
  // carries an error.
  error_ = new ElidedLabel(QString(), 2, text_styles::plain(text_styles::detail()), palette::red300,
                           errorBlock_);
  error_->setObjectName(QStringLiteral("taskError"));
  errorRow->addWidget(error_, 1);
  column->addWidget(errorBlock_);
  // This first refresh always restyles, since shownStatus_ starts empty and so differs from any
  // status.
  refresh();
}

void TaskItemWidget::refresh() {
  const BackgroundTask& task = *task_;
  name_->setText(task.name);
  const bool running = task.status == TaskStatus::inProgress;
  // Progress alone redraws the figures, never the style or the icons.
  if (shownStatus_ != task.status) {
    // Example: a task going from pending to inProgress turns the arrow and text indigo, shows the
    // ring and the bar block and hides the glyph; a later progress step from 0.3 to 0.4 skips this
    // whole block.
    shownStatus_ = task.status;
    statusColor_ = statusColor(task.status);
    typeIcon_->setColor(statusColor_);
    status_->setText(statusWord(task.status));
    status_->setStyleSheet(
        palette::sheet(QStringLiteral("color: @1; background: transparent;"), {statusColor_}));
    ring_->setVisible(running);
    retry_->setVisible(task.status == TaskStatus::failed);
    statusIcon_->setVisible(!running);
    switch (task.status) {
      case TaskStatus::pending:
        statusIcon_->setIcon(Icon::clock);
        break;
      case TaskStatus::completed:
        statusIcon_->setIcon(Icon::checkCircleThin);
        break;
      case TaskStatus::failed:
        statusIcon_->setIcon(Icon::errorThin);
        break;
      // No icon is set for a running task: the glyph is hidden and the ring stands in its place.
      case TaskStatus::inProgress:
        break;
    }
    statusIcon_->setColor(statusColor_);
    progressBlock_->setVisible(running);
  }
  ring_->setValue(task.progress);
  bar_->setValue(task.progress);
  // The percentage truncates: a progress of 0.376 gives 37%, and 0.999 gives 99%, not 100%.
  percent_->setText(QString::number(int(task.progress * 100)) + QStringLiteral("%"));
  // With no known total (0 or less), the byte counts are hidden rather than shown as zeros.
  const bool bytes = task.totalBytes > 0;
  bytes_->setVisible(bytes);
  bytes_->setText(bytes ? _formatBytes(task.transferredBytes) + QStringLiteral(" / ") +
                              _formatBytes(task.totalBytes)
                        : QString());
  // The error text is cleared whenever its box is hidden, so a retried task leaves no stale
  // message behind.
  const bool failedWithError = task.status == TaskStatus::failed && task.error.has_value();
  errorBlock_->setVisible(failedWithError);
  error_->setText(failedWithError ? *task.error : QString());
  update();
}

QString TaskItemWidget::statusText() const { return status_->text(); }

QString TaskItemWidget::percentText() const {
  // isVisibleTo tests the row's own settings, so these getters work before the row is on screen; a
  // hidden block reads as an empty string even though its label still holds text.
  return progressBlock_->isVisibleTo(this) ? percent_->text() : QString();
}

QString TaskItemWidget::bytesText() const {
  return progressBlock_->isVisibleTo(this) && bytes_->isVisibleTo(this) ? bytes_->text()
                                                                        : QString();
}

QString TaskItemWidget::errorText() const {
  return errorBlock_->isVisibleTo(this) ? error_->text() : QString();
}

bool TaskItemWidget::retryShown() const { return retry_->isVisibleTo(this); }

void TaskItemWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool running = task_->status == TaskStatus::inProgress;
  // The card border turns indigo while the task is in progress, matching the ring; otherwise it
  // uses the quiet row border.
  paintRoundedBox(p, rect(), 12, kRow, running ? kIndigo : kRowBorder);
}

}  // namespace vexo
