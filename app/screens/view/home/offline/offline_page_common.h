#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "controller/background_task_manager.h"
#include "controls/look/icons.h"
#include "controls/offline_widgets.h"
#include "view/home/offline/selection_bar.h"
#include "view/home/offline/task_indicator.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace vexo {

// Pieces the offline folder pages (the sub-folder list and the files list)
// share: their header parts, the loading / empty / grid stack and the
// selection bookkeeping.
namespace offline_page {

// The white rounded header frame named `objectName`; returns its row.
QHBoxLayout* buildHeaderRow(QWidget* parent, const QString& objectName);
// The round back arrow of a page header; the caller connects its click.
QToolButton* buildBackButton(QWidget* parent);
// A header text label in the given font and colour.
QLabel* headerLabel(QWidget* parent, const QFont& font, const QColor& color);

// The content stack: a loading page (index 0) saying `loadingText` and an
// empty page (index 1) with `emptyIcon` and `emptyTitle` above a subtitle.
// The caller adds the grid as index 2.
struct ContentStack {
  QStackedWidget* stack = nullptr;
  QLabel* emptyTitle = nullptr;
  QLabel* emptySubtitle = nullptr;
};
ContentStack buildContentStack(QWidget* parent, const QString& loadingText, Icon emptyIcon,
                               const QString& emptyTitle);
// Shows loading, empty (with `emptyHint`, or the search hint while a search
// is typed) or the grid.
void showContent(const ContentStack& content, bool loading, bool empty, bool searching,
                 const QString& emptyHint);
// Shows the selection count and opens or closes the selection bar.
void showSelection(SelectionBar* bar, int selected, bool selectionMode);
// "loading", "empty" or "grid".
QString contentState(const QStackedWidget* stack);

// Connects the selection bar's buttons to the page's selection actions.
template <class Page>
void bindSelectionBar(SelectionBar* bar, Page* page) {
  QObject::connect(bar, &SelectionBar::selectAll, page, &Page::_selectAll);
  QObject::connect(bar, &SelectionBar::download, page, [page] { page->_downloadSelected(); });
  QObject::connect(bar, &SelectionBar::deleteSelected, page, [page] { page->_deleteSelected(); });
  QObject::connect(bar, &SelectionBar::clear, page, &Page::_clearSelection);
}

// Selection: a tap toggles `path`; the last one removed leaves selection mode.
void toggleSelection(QStringList& selected, bool& selectionMode, const QString& path);
// Adds each of `paths` not yet selected and enters selection mode.
void selectAll(QStringList& selected, bool& selectionMode, const QStringList& paths);

// The header's task indicator: the active tasks and their progress, or,
// with none active, the failed tasks that wait in the panel.
void showTasks(TaskIndicator* indicator, const BackgroundTaskManager& tasks);

// Follows the copy tasks into one folder between two looks at the task
// store.
class CopiesInto {
 public:
  // True when a copy into `folder` that was pending or running at an
  // earlier look has completed since.
  bool completedSince(const BackgroundTaskManager& tasks, const QString& folder);

 private:
  QList<BackgroundTaskRef> watched_;
};

// Logs each failed deletion and tells the user which ones failed.
void reportDeleteFailures(const QStringList& failures, QWidget* parent);

}  // namespace offline_page
}  // namespace vexo
