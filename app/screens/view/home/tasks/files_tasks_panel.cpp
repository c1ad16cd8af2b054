/*
 * Builds a dialog panel that lists the tasks of a BackgroundTaskManager. Every changed signal from
 * the manager runs rebuild, which throws away all task rows and builds them again from
 * manager_.tasks(). rebuild also switches between the scrolling list and a "No active tasks"
 * label. Each row's icon, colour and caption come from lookOf and the task's status, and failed
 * tasks get a Retry button that calls retryTask with the task's id. A RowView is recorded per row
 * for rowViews(), and sizeHint sizes the panel to its content, up to 500 high.
 */
#include "view/home/tasks/files_tasks_panel.h"

#include <ui_engine/ui_app.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStringLiteral>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "controller/background_task_manager.h"
#include "controls/ask.h"
#include "controls/elided_label.h"
#include "controls/linear_bar.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"

namespace vexo {

namespace {

// Fixed panel width, which sizeHint always reports.
constexpr int kWidth = 500;

// Cap on the sizeHint height; taller lists scroll inside scroll_.
constexpr int kMaxHeight = 500;

// glyph is a plain text name for the status icon, copied into each RowView alongside the painted
// Icon.
struct Look {
  Icon icon;
  const char* glyph;
  QColor color;
};

Look lookOf(TaskStatus status) {
  switch (status) {
    case TaskStatus::pending:
      return {Icon::clock, "clock", palette::gray400};
    case TaskStatus::inProgress:
      return {Icon::syncThin, "sync", palette::slate800};
    case TaskStatus::completed:
      return {Icon::checkCircleThin, "check", palette::emerald500};
    case TaskStatus::failed:
      return {Icon::errorThin, "error", palette::danger};
  }
  // Reached only for a value outside the four listed statuses, which falls back to the pending
  // look.
  return {Icon::clock, "clock", palette::gray400};
}

}  // namespace

FilesTasksPanel::FilesTasksPanel(BackgroundTaskManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("FilesTasksPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Background Tasks"), this);
  title->setFont(text_styles::plain(text_styles::cardTitle()));
  title->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textTitle}));
  header->addWidget(title, 1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("panelClose"));
  close->setIcon(icons::icon(Icon::closeThin, palette::textMuted, 20));
  close->setIconSize(QSize(20, 20));
  close->setCursor(Qt::PointingHandCursor);
  close->setAutoRaise(true);
  close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
  connect(close, &QToolButton::clicked, this, [this] { answer(this); });
  header->addWidget(close);
  column->addLayout(header);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listHost_ = new QWidget;
  listHost_->setObjectName(QStringLiteral("tasksList"));
  listHost_->setStyleSheet(palette::sheet(QStringLiteral("#tasksList { background: @white; }")));
  listLayout_ = new QVBoxLayout(listHost_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  // The stretch stays last, so rows inserted at indices 0..n-1 pack at the top.
  listLayout_->addStretch(1);
  scroll_->setWidget(listHost_);
  column->addWidget(scroll_, 1);

  empty_ = new QLabel(QStringLiteral("No active tasks"), this);
  empty_->setObjectName(QStringLiteral("noTasks"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setFont(text_styles::plain(text_styles::fieldText()));
  empty_->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1; padding: 24px;"), {palette::textMuted}));
  column->addWidget(empty_);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  clear_ = new QPushButton(QStringLiteral("Clear Completed"), this);
  clear_->setObjectName(QStringLiteral("clearCompleted"));
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setFont(text_styles::plain(text_styles::smallButtonLabel()));
  clear_->setFixedHeight(36);
  clear_->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { color: @1; background: transparent; border: none;"
                     " padding: 0 12px; border-radius: 8px; }"
                     "QPushButton:hover { background: @2; }"),
      {palette::primary, palette::withAlpha(palette::primary, 0.08)}));
  // Clearing goes through the manager; the list only changes when the manager emits changed.
  connect(clear_, &QPushButton::clicked, this, [this] { manager_.clearCompleted(); });
  footer->addWidget(clear_);
  column->addLayout(footer);

  // The panel rebuilds wholesale on every manager change, and the connection ends with the panel.
  connect(&manager_, &BackgroundTaskManager::changed, this, &FilesTasksPanel::rebuild);
  rebuild();
}

void FilesTasksPanel::show(QWidget* context, BackgroundTaskManager& manager) {
  // A null context falls back to the root navigator; with no navigator, the panel is never
  // created.
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (navigator) navigator->showDialog(new FilesTasksPanel(manager), true);
}

QWidget* FilesTasksPanel::_buildTaskItem(const BackgroundTaskRef& task) {
  const Look look = lookOf(task->status);
  // Every part of the row is parented to row, so deleting the row deletes them all.
  auto* row = new QWidget(listHost_);
  row->setObjectName(QStringLiteral("taskRow"));
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(palette::sheet(
      QStringLiteral("#taskRow { background: @1; border: 1px solid @2; border-radius: 10px; }"),
      {palette::pageBackground, palette::border}));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  first->addWidget(new IconView(task->type == TaskType::upload ? Icon::uploadThin : Icon::download,
                                20, palette::textBody, row));
  auto* name = new ElidedLabel(task->name, 1, text_styles::plain(text_styles::buttonLabel()),
                               palette::textTitle, row);
  first->addWidget(name, 1);
  first->addWidget(new IconView(look.icon, 20, look.color, row));
  column->addLayout(first);
  auto* bar = new LinearBar(6, look.color, palette::withAlpha(look.color, 0.15), row);
  bar->setValue(task->progress);
  column->addWidget(bar);
  auto* last = new QHBoxLayout;
  const bool failed = task->status == TaskStatus::failed;
  // The percentage is truncated, so 0.457 gives 45%; failed tasks show "Failed" instead of a
  // number.
  const QString caption = failed ? QStringLiteral("Failed")
                                 : QString::number(int(task->progress * 100)) + QStringLiteral("%");
  auto* label = new QLabel(caption, row);
  label->setFont(text_styles::plain(text_styles::detailStrong()));
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @1; background: transparent;"),
                                      {failed ? palette::danger : palette::textMuted}));
  last->addWidget(label);
  last->addStretch(1);
  if (failed) {
    auto* retry = new QPushButton(QStringLiteral("Retry"), row);
    retry->setObjectName(QStringLiteral("taskRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFont(text_styles::plain(text_styles::detailStrong()));
    retry->setFixedHeight(28);
    retry->setStyleSheet(palette::sheet(
        QStringLiteral("QPushButton { color: @1; background: transparent;"
                       " border: 1px solid @1; border-radius: 6px; padding: 0 10px; }"),
        {palette::danger}));
    // The id is copied into the lambda, so the button holds no reference into task, which a later
    // rebuild replaces.
    const QString id = task->id;
    connect(retry, &QPushButton::clicked, this, [this, id] { manager_.retryTask(id); });
    last->addWidget(retry);
  }
  column->addLayout(last);
  // views_ gets one entry per built row, in the same order as rows_.
  views_.append({task->name, QString::fromLatin1(look.glyph), look.color, caption, failed});
  return row;
}

void FilesTasksPanel::rebuild() {
  // Uses deleteLater rather than delete, because rebuild can run from a signal emitted while a
  // row's own button is still handling its click.
  for (QWidget* row : rows_) row->deleteLater();
  rows_.clear();
  views_.clear();
  const QList<BackgroundTaskRef> tasks = manager_.tasks();
  for (int i = 0; i < tasks.size(); ++i) {
    QWidget* row = _buildTaskItem(tasks[i]);
    // Inserting at i keeps the rows in manager order, ahead of the trailing stretch.
    listLayout_->insertWidget(i, row);
    rows_.append(row);
  }
  scroll_->setVisible(!tasks.isEmpty());
  empty_->setVisible(tasks.isEmpty());
  // Tells the layout system that sizeHint has changed with the new content.
  updateGeometry();
}

QList<FilesTasksPanel::RowView> FilesTasksPanel::rowViews() const { return views_; }

// isVisibleTo checks against the panel itself, so it gives the right answer before the panel is
// shown.
bool FilesTasksPanel::emptyShown() const { return empty_->isVisibleTo(this); }

QSize FilesTasksPanel::sizeHint() const {
  // The fixed part, 132, covers the margins, header, footer and spacing; a 300-high list then
  // gives 132 + 312 = 444, while a 450-high list would give 594, capped to 500.
  int height = 18 + 36 + 12 + 36 + 18 + 12;
  if (scroll_->isVisibleTo(this))
    height += listHost_->sizeHint().height() + 12;
  else
    height += empty_->sizeHint().height() + 12;
  return {kWidth, qMin(kMaxHeight, height)};
}

void FilesTasksPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(shape, palette::white);
}

}  // namespace vexo
