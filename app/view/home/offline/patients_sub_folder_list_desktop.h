#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "view/home/offline/lazy_grid.h"
#include "view/home/offline/offline_folder_card.h"
#include "view/home/offline/offline_page_common.h"
#include "view/home/offline/offline_search_field.h"
#include "view/home/offline/selection_bar.h"
#include "view/home/offline/task_indicator.h"

class QLabel;

namespace vexo {

class BackgroundTaskManager;
class DriveProvider;
class LazyGrid;
class OfflineSearchField;
class SelectionBar;
class TaskIndicator;

// Page 13 of the main view: the sub-folders of one record folder of the
// desktop sync folder (DriveProvider::offlinePatientFolder, read when the
// page is made). The user searches them, opens one in the offline folder
// files page (page 14), copies selected ones to another directory through
// background copy tasks, deletes them and watches the copies in the tasks
// panel. A record folder that holds files but no sub-folder opens page 14
// at once. It works on the local file system alone; deleting a folder
// removes a link inside it itself, never what the link points to.
class PatientsSubFolderListDesktop : public QWidget {
  Q_OBJECT
 public:
  explicit PatientsSubFolderListDesktop(QWidget* parent = nullptr);
  PatientsSubFolderListDesktop(DriveProvider& drive, BackgroundTaskManager& tasks,
                               QWidget* parent = nullptr);
  ~PatientsSubFolderListDesktop() override;

  const QList<FolderItem>& folders() const { return folders_; }
  const QStringList& selectedPaths() const { return selectedPaths_; }
  const QString& rootPath() const { return rootPath_; }
  bool isLoading() const { return isLoading_; }
  bool isSelectionMode() const { return isSelectionMode_; }
  const QString& searchQuery() const { return searchQuery_; }

  QCoro::Task<void> _loadFolders();
  static int _countItems(const QString& folderPath);
  QList<FolderItem> _filteredFolders() const;
  void _toggleSelection(const FolderItem& item);
  void _selectAll();
  void _clearSelection();
  QCoro::Task<void> _downloadSelected();
  QCoro::Task<void> _deleteSelected();
  void _showTasksPanel();
  // The card actions for `item`, as its card runs them.
  void tapFolder(const FolderItem& item);
  void downloadFolder(const FolderItem& item);
  void deleteFolder(const FolderItem& item);
  void setSearchText(const QString& text);

  // What the page shows (tests and the screenshots).
  QString subtitleText() const;
  QString contentState() const;  // "loading", "empty" or "grid"
  QString emptyTitle() const;
  QString emptySubtitle() const;
  LazyGrid* grid() const { return grid_; }
  SelectionBar* selectionBar() const { return selectionBar_; }
  TaskIndicator* taskIndicator() const { return taskIndicator_; }

 signals:
  void foldersLoaded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildUi();
  QWidget* _buildHeader();
  QWidget* _buildBackButton(QWidget* parent);
  void refreshHeader();
  void _buildTaskIndicator();
  void refreshContent();
  void _buildFolderGridCard(QWidget* card, int index);

  DriveProvider& drive_;
  BackgroundTaskManager& tasks_;

  QList<FolderItem> folders_;
  QStringList selectedPaths_;
  QString rootPath_;
  bool isLoading_ = true;
  bool isSelectionMode_ = false;
  QString searchQuery_;
  QList<FolderItem> shown_;
  offline_page::CopiesInto copiesIn_;
  quint64 listingGeneration_ = 0;

  QLabel* subtitle_ = nullptr;
  TaskIndicator* taskIndicator_ = nullptr;
  OfflineSearchField* search_ = nullptr;
  SelectionBar* selectionBar_ = nullptr;
  offline_page::ContentStack content_;
  LazyGrid* grid_ = nullptr;
};

}  // namespace vexo
