/*
 * Builds the header frame, back button, header labels and loading/empty stack that the offline
 * folder pages share, and holds the small selection and task logic they repeat. showContent and
 * contentState both rely on the stack order: loading is index 0, empty is 1, and the grid the
 * caller adds is 2. The selection helpers change a page's own path list and selection flag in
 * place, and showSelection copies that state into the bar. CopiesInto keeps the copy tasks into
 * one folder that were still pending or running, from one call to the next, so that a later call
 * can tell whether any of them finished.
 */
#include "view/home/offline/offline_page_common.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "utils/log.h"
#include "view/home/offline/selection_bar.h"
#include "view/home/offline/task_indicator.h"

namespace vexo::offline_page {

// The frame gets the object name so that the #name selector in its sheet styles that frame alone,
// not the labels and buttons placed in it. Callers reach the frame through the returned row's
// parentWidget().
QHBoxLayout* buildHeaderRow(QWidget* parent, const QString& objectName) {
  auto* header = new QFrame(parent);
  header->setObjectName(objectName);
  header->setStyleSheet(palette::sheet(
      QStringLiteral("#%1 { background: @white; border: 1px solid @1; border-radius: 16px; }")
          .arg(objectName),
      {palette::border}));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  return row;
}

QToolButton* buildBackButton(QWidget* parent) {
  auto* back = new QToolButton(parent);
  back->setObjectName(QStringLiteral("backButton"));
  back->setIcon(icons::icon(Icon::arrowBackThin, palette::textTitle, 22));
  back->setIconSize(QSize(22, 22));
  back->setCursor(Qt::PointingHandCursor);
  back->setFixedSize(40, 40);
  back->setStyleSheet(palette::sheet(
      QStringLiteral("QToolButton { background: @1; border: none; border-radius: 10px; }"
                     "QToolButton:hover { background: @2; }"),
      {palette::pageBackground, palette::border}));
  return back;
}

QLabel* headerLabel(QWidget* parent, const QFont& font, const QColor& color) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @1; border: none;"), {color}));
  return label;
}

// The stack owns both pages. The returned labels point into the empty page, so showContent can
// later change the subtitle without searching the stack for it.
ContentStack buildContentStack(QWidget* parent, const QString& loadingText, Icon emptyIcon,
                               const QString& emptyTitle) {
  ContentStack out;
  out.stack = new QStackedWidget(parent);
  // Loading.
  auto* loading = new QWidget(out.stack);
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch(1);
  auto* spinner = new ProgressRing(36, 3, palette::primary,
                                   palette::withAlpha(palette::primary, 0.15), loading);
  spinner->setValue(0.3);
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* loadingLabel = new QLabel(loadingText, loading);
  loadingLabel->setFont(text_styles::plain(text_styles::fieldText()));
  loadingLabel->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textMuted}));
  loadingColumn->addWidget(loadingLabel, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  out.stack->addWidget(loading);
  // Empty.
  auto* empty = new QWidget(out.stack);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(8);
  // A stretch of 1 above and 2 below splits the free space 1:2, so the empty block sits about a
  // third of the way down rather than in the centre.
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(
      new IconView(emptyIcon, 80, palette::withAlpha(palette::textFaint, 0.8), empty), 0,
      Qt::AlignHCenter);
  out.emptyTitle = new QLabel(emptyTitle, empty);
  out.emptyTitle->setFont(text_styles::plain(text_styles::sectionTitle().font()));
  out.emptyTitle->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textBody}));
  emptyColumn->addWidget(out.emptyTitle, 0, Qt::AlignHCenter);
  out.emptySubtitle = new QLabel(empty);
  out.emptySubtitle->setFont(text_styles::plain(text_styles::body().font()));
  out.emptySubtitle->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1;"), {palette::textMuted}));
  emptyColumn->addWidget(out.emptySubtitle, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(2);
  out.stack->addWidget(empty);
  return out;
}

// Loading wins over empty, and empty wins over the grid. The subtitle is rewritten only when the
// empty page is chosen: while a search is typed it suggests another term, otherwise it shows the
// page's own hint.
void showContent(const ContentStack& content, bool loading, bool empty, bool searching,
                 const QString& emptyHint) {
  if (loading) {
    content.stack->setCurrentIndex(0);
  } else if (empty) {
    content.emptySubtitle->setText(searching ? QStringLiteral("Try a different search term")
                                             : emptyHint);
    content.stack->setCurrentIndex(1);
  } else {
    content.stack->setCurrentIndex(2);
  }
}

// The count is updated on every call. open and close return early when the bar is already in that
// state, so calling this on each refresh does not restart the slide.
void showSelection(SelectionBar* bar, int selected, bool selectionMode) {
  bar->setCount(selected);
  if (selectionMode)
    bar->open();
  else
    bar->close();
}

// Any index other than 0 or 1, including -1 for a stack with no pages, reads as "grid".
QString contentState(const QStackedWidget* stack) {
  switch (stack->currentIndex()) {
    case 0:
      return QStringLiteral("loading");
    case 1:
      return QStringLiteral("empty");
    default:
      return QStringLiteral("grid");
  }
}

// removeAll drops every copy of the path. Emptying the list leaves selection mode, while any
// addition enters it. Example: toggling "a" on {a} gives {} with the mode off, and toggling "b"
// then gives {b} with the mode on.
void toggleSelection(QStringList& selected, bool& selectionMode, const QString& path) {
  if (selected.contains(path)) {
    selected.removeAll(path);
    if (selected.isEmpty()) selectionMode = false;
  } else {
    selected.append(path);
    selectionMode = true;
  }
}

// Selection mode is turned on even when `paths` is empty and nothing gets added.
void selectAll(QStringList& selected, bool& selectionMode, const QStringList& paths) {
  for (const QString& path : paths)
    if (!selected.contains(path)) selected.append(path);
  selectionMode = true;
}

void showTasks(TaskIndicator* indicator, const BackgroundTaskManager& tasks) {
  indicator->setState(tasks.activeCount(), tasks.overallProgress(),
                      int(tasks.failedTasks().size()));
}

// A task belongs to the folder when the cleaned parent directory of its destination equals the
// cleaned folder. For example, the folder "/a/b/" and the destination "/a/b/x" both reduce to
// "/a/b". A completed task counts only if it was kept as pending or running at the previous call.
// So a task that was already completed at the first look, or that started and finished between two
// looks, is never reported. An empty folder matches no task and empties watched_.
bool CopiesInto::completedSince(const BackgroundTaskManager& tasks, const QString& folder) {
  const QString target = QDir::cleanPath(folder);
  bool landed = false;
  QList<BackgroundTaskRef> active;
  for (const BackgroundTaskRef& task : tasks.tasks()) {
    if (target.isEmpty() || QDir::cleanPath(QFileInfo(task->destination).path()) != target)
      continue;
    if (task->status == TaskStatus::pending || task->status == TaskStatus::inProgress)
      active.append(task);
    else if (task->status == TaskStatus::completed && watched_.contains(task))
      landed = true;
  }
  // Replacing the watched list means each completion is reported by one call only. Tasks that
  // finished in another state drop out without being reported.
  watched_ = active;
  return landed;
}

// An empty list returns before anything is logged, so no toast appears. Each failure gets its own
// log line, and the toast joins them all with "; ".
void reportDeleteFailures(const QStringList& failures, QWidget* parent) {
  if (failures.isEmpty()) return;
  for (const QString& failure : failures)
    log(lcUi(), QStringLiteral("Offline delete failed: ") + failure);
  messages::toast(parent, QStringLiteral("Delete failed: ") + failures.join(QStringLiteral("; ")),
                  messages::ToastKind::error);
}

}  // namespace vexo::offline_page
