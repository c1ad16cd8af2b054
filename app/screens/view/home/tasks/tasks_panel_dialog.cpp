/*
 * Shows the background copy tasks as a dark rounded dialog and keeps it in step with the task
 * manager. The constructor builds the header, summary, list and footer once. It then connects the
 * manager's changed signal to rebuild and runs rebuild to fill them. rebuild rereads the whole
 * task list and the counts on each change; it reuses the rows when the same tasks come in the same
 * order and otherwise replaces them all. The footer buttons call into the manager or close the
 * panel, and sizeHint sizes the dialog to its rows up to a fixed cap.
 */
#include "view/home/tasks/tasks_panel_dialog.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/elided_label.h"
#include "controls/linear_bar.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "utils/app_stores.h"
#include "utils/count_text.h"
#include "utils/offline_format.h"
#include "view/home/tasks/tasks_panel_parts.h"

namespace vexo {

using palette::withAlpha;
using namespace tasks_panel_parts;

namespace {

// Fixed panel width and the height cap that sizeHint applies; taller content scrolls instead.
constexpr int kWidth = 520;
constexpr int kMaxHeight = 550;

const QColor& kPanel = palette::gray900;

}  // namespace

// ---- TasksPanelDialog --------------------------------------------------------

TasksPanelDialog::TasksPanelDialog(QWidget* parent)
    : TasksPanelDialog(AppStores::instance().get<BackgroundTaskManager>(), parent) {}

TasksPanelDialog::TasksPanelDialog(BackgroundTaskManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("TasksPanelDialog"));
  build();
  // The connection comes after build because rebuild writes to the widgets build creates; the
  // direct rebuild below fills the panel before any change arrives.
  connect(&manager_, &BackgroundTaskManager::changed, this, &TasksPanelDialog::rebuild);
  rebuild();
}

void TasksPanelDialog::show(QWidget* context) {
  show(context, AppStores::instance().get<BackgroundTaskManager>());
}

void TasksPanelDialog::show(QWidget* context, BackgroundTaskManager& manager) {
  // Nothing waits for the panel: it closes with no result.
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (navigator) navigator->showDialog(new TasksPanelDialog(manager), true);
}

void TasksPanelDialog::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildHeader());
  summary_ = _buildProgressSummary();
  column->addWidget(summary_);
  column->addWidget(_buildTasksList(), 1);
  column->addWidget(_buildFooter());
}

QWidget* TasksPanelDialog::_buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 18, 14, 14);
  row->setSpacing(12);
  row->addWidget(new IconView(Icon::syncThin, 24, kIndigo, header));
  auto* title = text(QStringLiteral("Background Tasks"),
                     text_styles::plain(text_styles::cardTitle()), kText, header);
  title->setObjectName(QStringLiteral("panelTitle"));
  row->addWidget(title, 1);
  close_ = glyphButton(Icon::closeThin, kMutedText, 20, header);
  close_->setObjectName(QStringLiteral("panelClose"));
  connect(close_, &QToolButton::clicked, this, &TasksPanelDialog::closePanel);
  row->addWidget(close_);
  return header;
}

QWidget* TasksPanelDialog::_buildStatBadge(const QString& label, const QColor& color,
                                           QLabel** count) {
  auto* badge = new QWidget(this);
  badge->setObjectName(QStringLiteral("statBadge"));
  badge->setAttribute(Qt::WA_StyledBackground);
  badge->setStyleSheet(
      palette::sheet(QStringLiteral("#statBadge { background: @1; border-radius: 10px; }"),
                     {withAlpha(color, 0.12)}));
  auto* column = new QVBoxLayout(badge);
  column->setContentsMargins(8, 10, 8, 10);
  column->setSpacing(2);
  *count = text(QStringLiteral("0"), text_styles::plain(text_styles::dialogTitle()), color, badge);
  (*count)->setAlignment(Qt::AlignCenter);
  column->addWidget(*count);
  auto* name = text(label, text_styles::plain(text_styles::detailMedium()), color, badge);
  name->setAlignment(Qt::AlignCenter);
  column->addWidget(name);
  return badge;
}

QWidget* TasksPanelDialog::_buildProgressSummary() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 4, 20, 14);
  column->setSpacing(10);
  auto* labels = new QHBoxLayout;
  labels->addWidget(text(QStringLiteral("Overall Progress"),
                         text_styles::plain(text_styles::smallButtonLabel()), kMutedText, box));
  labels->addStretch(1);
  overallText_ = text(QString(), text_styles::plain(text_styles::smallButtonLabel()), kText, box);
  overallText_->setObjectName(QStringLiteral("overallText"));
  labels->addWidget(overallText_);
  column->addLayout(labels);
  overallBar_ = new LinearBar(8, kIndigo, palette::gray700, box);
  column->addWidget(overallBar_);
  auto* badges = new QHBoxLayout;
  badges->setSpacing(10);
  badges->addWidget(_buildStatBadge(QStringLiteral("Active"), kIndigo, &activeCount_));
  badges->addWidget(_buildStatBadge(QStringLiteral("Done"), kGreen, &doneCount_));
  badges->addWidget(_buildStatBadge(QStringLiteral("Failed"), kRed, &failedCount_));
  column->addLayout(badges);
  return box;
}

QWidget* TasksPanelDialog::_buildTasksList() {
  auto* holder = new QWidget(this);
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  // The scroll area and the empty notice share one column; rebuild shows exactly one of them.
  scroll_ = new QScrollArea(holder);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Resizable, so the row host takes the viewport's width; with no horizontal bar, long names must
  // elide rather than widen the list.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(palette::sheet(QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
      "QScrollBar::handle:vertical { background: @gray600; border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; "
      "}")));
  scroll_->viewport()->setAutoFillBackground(false);
  listHost_ = new QWidget;
  listHost_->setObjectName(QStringLiteral("taskList"));
  listHost_->setAttribute(Qt::WA_StyledBackground);
  listHost_->setStyleSheet(QStringLiteral("#taskList { background: transparent; }"));
  listLayout_ = new QVBoxLayout(listHost_);
  listLayout_->setContentsMargins(20, 4, 20, 4);
  listLayout_->setSpacing(10);
  // The trailing stretch keeps the rows packed at the top; rebuild inserts rows at indices before
  // it, so it stays last.
  listLayout_->addStretch(1);
  scroll_->setWidget(listHost_);
  stack->addWidget(scroll_);

  empty_ = new QWidget(holder);
  auto* column = new QVBoxLayout(empty_);
  column->setContentsMargins(20, 36, 20, 36);
  column->setSpacing(8);
  column->addWidget(new IconView(Icon::doneAll, 64, withAlpha(kMutedText, 0.4), empty_), 0,
                    Qt::AlignHCenter);
  auto* none = text(QStringLiteral("No tasks"), text_styles::plain(text_styles::subheading()),
                    kMutedText, empty_);
  none->setAlignment(Qt::AlignCenter);
  column->addWidget(none);
  auto* hint =
      text(QStringLiteral("Upload or download files to see tasks here"),
           text_styles::plain(text_styles::caption().font()), withAlpha(kMutedText, 0.75), empty_);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);
  stack->addWidget(empty_);
  return holder;
}

QWidget* TasksPanelDialog::_buildFooter() {
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("panelFooter"));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(20, 12, 20, 16);
  row->setSpacing(10);
  total_ = text(QString(), text_styles::plain(text_styles::smallLabel()), kMutedText, footer);
  total_->setObjectName(QStringLiteral("totalTasks"));
  row->addWidget(total_);
  row->addStretch(1);
  clear_ = new QPushButton(QStringLiteral("Clear Completed"), footer);
  clear_->setObjectName(QStringLiteral("clearCompleted"));
  clear_->setIcon(icons::icon(Icon::clearAll, kText, 18));
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setFont(text_styles::plain(text_styles::smallButtonLabel()));
  clear_->setFixedHeight(38);
  clear_->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { color: @gray50; background: @gray700; border: none; border-radius: 8px;"
      " padding: 0 14px; } QPushButton:hover { background: @gray600; }")));
  // Only asks the manager to clear; the panel itself updates only through the changed signal, not
  // here.
  connect(clear_, &QPushButton::clicked, this, [this] { manager_.clearCompleted(); });
  row->addWidget(clear_);
  auto* close = new QPushButton(QStringLiteral("Close"), footer);
  close->setObjectName(QStringLiteral("panelCloseButton"));
  close->setCursor(Qt::PointingHandCursor);
  close->setFont(text_styles::plain(text_styles::smallButtonLabel()));
  close->setFixedHeight(38);
  close->setStyleSheet(palette::sheet(
      QStringLiteral(
          "QPushButton { color: @white; background: @1; border: none; border-radius: 8px;"
          " padding: 0 18px; } QPushButton:hover { background: @indigo600; }"),
      {kIndigo}));
  connect(close, &QPushButton::clicked, this, &TasksPanelDialog::closePanel);
  row->addWidget(close);
  return footer;
}

void TasksPanelDialog::rebuild() {
  // A local copy of the list, so the comparison and the row creation below work on one snapshot.
  const QList<BackgroundTaskRef> tasks = manager_.tasks();
  const bool any = !tasks.isEmpty();

  // The summary is hidden when there are no tasks, but its figures are still written so they are
  // current when it reappears.
  summary_->setVisible(any);
  const double overall = manager_.overallProgress();
  overallBar_->setValue(overall);
  // Truncated like the rows' percentages: 0.999 shows as 99% complete.
  overallText_->setText(QString::number(int(overall * 100)) + QStringLiteral("% complete"));
  activeCount_->setText(QString::number(manager_.activeTasks().size()));
  doneCount_->setText(QString::number(manager_.completedTasks().size()));
  failedCount_->setText(QString::number(manager_.failedTasks().size()));

  // Rows: made again when the tasks themselves changed, else brought up to date.
  bool same = rows_.size() == tasks.size();
  // Rows match only when each position holds the same task reference. Example: rows [A, B] with
  // tasks [A, B] just refresh; a new task giving [C, A, B], or A removed giving [B], rebuilds
  // every row.
  for (int i = 0; same && i < tasks.size(); ++i) same = rows_[i]->task() == tasks[i];
  if (same) {
    for (TaskItemWidget* row : rows_) row->refresh();
  } else {
    // deleteLater leaves the old rows in the layout until control returns to the event loop; the
    // new rows go in at indices 0 to n-1, above them and above the stretch.
    for (TaskItemWidget* row : rows_) row->deleteLater();
    rows_.clear();
    for (int i = 0; i < tasks.size(); ++i) {
      // Each row gets the manager so that its retry button can reach it.
      auto* row = new TaskItemWidget(tasks[i], manager_, listHost_);
      listLayout_->insertWidget(i, row);
      rows_.append(row);
    }
  }
  scroll_->setVisible(any);
  empty_->setVisible(!any);

  total_->setText(
      count_text::of(tasks.size(), QStringLiteral("total task"), QStringLiteral("total tasks")));
  // Clear Completed appears only when at least one task is completed or failed.
  clear_->setVisible(!manager_.completedTasks().isEmpty() || !manager_.failedTasks().isEmpty());
  // The row count changes the wanted height, so the layout system is told to ask sizeHint again.
  updateGeometry();
}

// Both the header's close glyph and the footer's Close button end here.
void TasksPanelDialog::closePanel() { answer(this); }

bool TasksPanelDialog::summaryShown() const { return summary_->isVisibleTo(this); }
QString TasksPanelDialog::summaryText() const { return overallText_->text(); }
// Parses the badge labels back into numbers, so it returns what is shown, not a fresh count from
// the manager.
QList<int> TasksPanelDialog::badgeCounts() const {
  return {activeCount_->text().toInt(), doneCount_->text().toInt(), failedCount_->text().toInt()};
}
QString TasksPanelDialog::totalText() const { return total_->text(); }
bool TasksPanelDialog::clearShown() const { return clear_->isVisibleTo(this); }
bool TasksPanelDialog::emptyShown() const { return empty_->isVisibleTo(this); }

QSize TasksPanelDialog::sizeHint() const {
  // As tall as the content, at most 550; the list scrolls beyond.
  int height = layout()->sizeHint().height();
  // The scroll area's own hint does not follow its content, so it is swapped for the row host's
  // hint. Example: a layout hint of 420, a scroll hint of 200 and rows needing 480 give 700,
  // capped to 550. With the empty notice shown, the layout hint is used as is.
  if (scroll_->isVisibleTo(this)) {
    height -= scroll_->sizeHint().height();
    height += listHost_->sizeHint().height();
  }
  return {kWidth, qMin(kMaxHeight, height)};
}

void TasksPanelDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Only the rounded shape is filled, with a 16 pixel radius and no border.
  shape.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(shape, kPanel);
}

}  // namespace vexo
