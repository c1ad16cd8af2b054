#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include "controller/page_state.h"
#include "view/home/offline/offline_folder_card.h"
#include "view/home/offline/offline_listing_page.h"

class QLabel;

namespace vexo {

class OwnTemporaries;

// Page 13 of the main view: the sub-folders of one record folder of the
// desktop sync folder (the page's argument, given when the page is made). The user searches them,
// opens one in the offline folder files page (page 14), copies selected ones to another directory
// through background copy tasks, deletes them and watches the copies in the tasks panel. A record
// folder that holds files but no sub-folder opens page 14 at once. It works on the local file
// system alone; deleting a folder removes a link inside it itself, never what the link points to.
class PatientsSubFolderListDesktop : public OfflineListingPage {
  Q_OBJECT
 public:
  explicit PatientsSubFolderListDesktop(const page_args::OfflineSubFolders& args,
                                        QWidget* parent = nullptr);
  PatientsSubFolderListDesktop(DriveProvider& drive, BackgroundTaskManager& tasks,
                               const page_args::OfflineSubFolders& args, QWidget* parent = nullptr);
  ~PatientsSubFolderListDesktop() override;

  const QList<FolderItem>& folders() const { return folders_; }
  const QString& rootPath() const { return rootPath_; }

  QCoro::Task<void> _loadFolders();
  static int _countItems(const QString& folderPath);
  // The same, with the file writer's temporaries read once for many folders.
  static int _countItems(const QString& folderPath, const OwnTemporaries& own);
  QList<FolderItem> _filteredFolders() const;
  void _toggleSelection(const FolderItem& item);
  void _selectAll() override;
  QCoro::Task<void> _downloadSelected() override;
  QCoro::Task<void> _deleteSelected() override;
  void _showTasksPanel() override;
  // The card actions for `item`, as its card runs them.
  void tapFolder(const FolderItem& item);
  void downloadFolder(const FolderItem& item);
  void deleteFolder(const FolderItem& item);

  // What the page shows (tests and the screenshots).
  QString subtitleText() const;

 signals:
  void foldersLoaded();

 protected:
  int refreshShown() override;
  void bindCard(QWidget* card, int index) override;
  QCoro::Task<void> reload() override { co_await _loadFolders(); }
  QString listedFolder() const override { return rootPath_; }

 private:
  QWidget* _buildHeader();
  QWidget* _buildBackButton(QWidget* parent);
  void refreshHeader();

  QList<FolderItem> folders_;
  QString rootPath_;
  QList<FolderItem> shown_;

  QLabel* subtitle_ = nullptr;
};

}  // namespace vexo
