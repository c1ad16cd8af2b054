#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "controller/page_state.h"
#include "controls/lazy_grid.h"
#include "view/home/offline/offline_file_item.h"
#include "view/home/offline/offline_listing_page.h"

class QLabel;

namespace vexo {

// Page 14 of the main view: the entries of one folder on the device (the
// folder the page is opened with) as a grid
// of cards. The user searches, selects, deletes, copies entries out and
// files in through background copy tasks, opens an entry (a sub-folder in
// place, a CSV file in the spreadsheet editor, any other file in the
// preview), records a voice note into the folder and follows the copies in
// the page's own tasks panel.
//
// It works on the local file system directly: listing, deleting and
// thumbnails, whatever the storage backend. Names beginning with "." (the
// folder markers among them) are not listed. A deletion removes a link
// itself, never what it points to. Thumbnails are made one at a time on a
// worker and kept per path while the page lives; those that arrive after
// the page has closed are dropped.
class DesktopSubFolderFilesList : public OfflineListingPage {
  Q_OBJECT
 public:
  explicit DesktopSubFolderFilesList(const page_args::OfflineFolderFiles& args,
                                     QWidget* parent = nullptr);
  DesktopSubFolderFilesList(DriveProvider& drive, BackgroundTaskManager& tasks,
                            const page_args::OfflineFolderFiles& args, QWidget* parent = nullptr);
  ~DesktopSubFolderFilesList() override;

  // ---- State ------------------------------------------------------------------
  const QList<FileItemPtr>& files() const { return files_; }
  const QString& currentPath() const { return currentPath_; }
  const QHash<QString, QByteArray>& thumbnailCache() const { return thumbnailCache_; }

  // ---- Operations ---------------------------------------------------------------
  QCoro::Task<void> _loadFiles();
  QCoro::Task<void> _loadThumbnailsInBackground();
  QList<FileItemPtr> _filteredFiles() const;
  void _toggleSelection(const FileItemPtr& entry);
  void _selectAll() override;
  QCoro::Task<void> _openFile(FileItemPtr entry);
  QCoro::Task<void> _deleteSelected() override;
  QCoro::Task<void> _downloadSelected() override;
  QCoro::Task<void> _uploadFiles();
  QCoro::Task<void> _recordAudio();
  // Whether a copy still to run or running writes `destination`.
  bool copyPending(const QString& destination) const;
  void _showTasksPanel() override;
  // The back button: the home page when the record folder holds no
  // sub-folder, else the offline sub-folder page.
  void goBack();
  int backTarget() const;

  // ---- What the page shows (tests and the screenshots) ---------------------------
  QString titleText() const;
  QString countsText() const;
  // The size at which thumbnails are made: the cards' picture area.
  QSize thumbnailSize() const;
  // Tests: runs on the listing worker before each listing, with its folder.
  static void setListingGate(std::function<void(const QString& folder)> gate);

 signals:
  // A listing ended (whatever its outcome).
  void filesLoaded();
  // A listing ended after a later one had started; its result was dropped.
  void listingDropped(const QString& folder);

 protected:
  int refreshShown() override;
  void bindCard(QWidget* card, int index) override;
  QCoro::Task<void> reload() override { co_await _loadFiles(); }
  QString listedFolder() const override { return currentPath_; }
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* _buildBackButton(QWidget* parent);
  void refreshHeader();
  enum class CardAction { download, remove };
  // A card's own download or delete button: the action on the selection
  // together with the card's entry.
  QCoro::Task<void> _cardAction(QString path, CardAction action);
  // The actions; true when they ran, false when the user cancelled.
  void applyMargins();
  QString deleteTitle() const;
  // Lists the folder; `quietly`: without the loading state (a file arrived).
  QCoro::Task<void> _list(bool quietly);
  // Whether the drive folder `folder` (a full path or a drive path) is the
  // one shown.
  bool showsFolder(const QString& folder) const;

  QList<FileItemPtr> files_;
  QString currentPath_;
  // The record folder the shown folder belongs to.
  QString recordFolder_;
  QHash<QString, QByteArray> thumbnailCache_;
  QList<FileItemPtr> shown_;  // _filteredFiles() as last laid out
  bool walkWhenShown_ = false;

  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
};

}  // namespace vexo
