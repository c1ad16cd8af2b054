#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "controls/look/icons.h"
#include "view/home/offline/offline_page_common.h"

class QHBoxLayout;
class QVBoxLayout;

namespace vexo {

class AppConfirmDialog;

class BackgroundTaskManager;
class DriveProvider;
class LazyGrid;
class OfflineSearchField;
class SelectionBar;
class TaskIndicator;

// What the offline folder pages share: a header the page builds, a search
// field, the selection bar, and a lazily filled grid of cards behind a
// loading and an empty state; the selection, the header's task indicator,
// and the download and delete of the selection through the background
// tasks. A page names its texts and cards and lists its entries.
class OfflineListingPage : public QWidget {
  Q_OBJECT
 public:
  ~OfflineListingPage() override;

  const QStringList& selectedPaths() const { return selectedPaths_; }
  bool isLoading() const { return isLoading_; }
  bool isSelectionMode() const { return isSelectionMode_; }
  const QString& searchQuery() const { return searchQuery_; }

  virtual void _selectAll() = 0;
  void _clearSelection();
  virtual QCoro::Task<void> _downloadSelected() = 0;
  virtual QCoro::Task<void> _deleteSelected() = 0;
  virtual void _showTasksPanel() = 0;
  void setSearchText(const QString& text);

  // What the page shows (tests and the screenshots).
  QString contentState() const;  // "loading", "empty" or "grid"
  QString emptyTitle() const;
  QString emptySubtitle() const;
  LazyGrid* grid() const { return grid_; }
  SelectionBar* selectionBar() const { return selectionBar_; }
  TaskIndicator* taskIndicator() const { return taskIndicator_; }
  OfflineSearchField* searchField() const { return search_; }

  // The question asked before the selection goes: `title`, "This action
  // cannot be undone.", "Cancel" (false) and a red "Delete" (true).
  static AppConfirmDialog* deleteQuestion(const QString& title);

 protected:
  // The listing's texts and cards.
  struct ListingLook {
    QString searchHint;
    QString loadingText;
    Icon emptyIcon;
    QString emptyTitle;
    QString emptyHint;  // under the empty title while no search is typed
    int columns;
    int rowHeight;
    int spacing;
    std::function<QWidget*(QWidget* parent)> createCard;
  };

  OfflineListingPage(DriveProvider& drive, BackgroundTaskManager& tasks, QWidget* parent);

  // Lays out `header` above the search field, the selection bar and the
  // content stack with its grid.
  void buildListing(QWidget* header, const ListingLook& look);
  // The header's task indicator, at the end of `row` of `header`.
  void addTaskIndicator(QHBoxLayout* row, QWidget* header);

  // The entries the search lets through, kept for binding; their count.
  virtual int refreshShown() = 0;
  // Fills a grid card with the shown entry at `index`.
  virtual void bindCard(QWidget* card, int index) = 0;
  // Lists the page's folder again.
  virtual QCoro::Task<void> reload() = 0;
  // The folder whose completed copies in make the page list again.
  virtual QString listedFolder() const = 0;

  void refreshContent();
  // The task indicator; a copy into the folder shown that has completed
  // lists the folder again.
  void refreshTasks();
  void toggleSelectionOf(const QString& path);
  void selectAllOf(const QStringList& paths);
  // Asks `title` and deletes the selection; false when the user cancelled.
  QCoro::Task<bool> deleteSelection(QString title);
  // Asks for a directory and queues the selection's download into it, then
  // says how many were queued ("1 file", "2 files": `noun`, `nouns`);
  // false when nothing was queued.
  QCoro::Task<bool> downloadSelection(QString noun, QString nouns);

  void paintEvent(QPaintEvent* event) override;

  DriveProvider& drive_;
  BackgroundTaskManager& tasks_;
  QStringList selectedPaths_;
  bool isLoading_ = true;
  bool isSelectionMode_ = false;
  QString searchQuery_;
  quint64 listingGeneration_ = 0;
  offline_page::CopiesInto copiesIn_;

  QVBoxLayout* column_ = nullptr;
  TaskIndicator* taskIndicator_ = nullptr;
  OfflineSearchField* search_ = nullptr;
  SelectionBar* selectionBar_ = nullptr;
  offline_page::ContentStack content_;
  LazyGrid* grid_ = nullptr;

 private:
  QString emptyHint_;
};

}  // namespace vexo
