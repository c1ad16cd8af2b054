#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "model/storage_item.h"
#include "services/platform/url_launcher.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace vexo {

class BrowserEmptyState;
class BrowserSelectionBar;
class CompactFileGridCard;
class DownloadProgressCard;
class DriveProvider;
class FileThumbnails;
class HoverIconButton;
class LazyGrid;
class PageVeil;
class SelectionButton;

// Page 12 of the main view: the files of one drive folder (the drive's
// fileId, named by fileName) under a search field, as a grid of file
// cards, five columns, 120 high, 16 apart. The user uploads files into the
// folder, records an audio note into it, opens a file in the preview,
// renames, deletes (asked twice) and downloads files one by one, and selects
// files to download or delete them together; a file that fails does not
// stop the others, and the outcome says how many of how many went and
// which failed. Back leads to the record's folders (page 11). Each visit
// makes a new page: empty search, nothing selected, the listing started
// after the first frame, a 400 ms fade-in.
class DesktopPatientsDetailsFiles : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopPatientsDetailsFiles(QWidget* parent = nullptr);
  explicit DesktopPatientsDetailsFiles(DriveProvider& drive, QWidget* parent = nullptr);
  ~DesktopPatientsDetailsFiles() override;

  // ---- State ---------------------------------------------------------------------
  const QStringList& selectedPaths() const { return _selectedPaths; }
  bool isSelectionMode() const { return _isSelectionMode; }
  bool isDownloading() const { return _isDownloading; }
  double downloadProgress() const { return _downloadProgress; }
  const QString& downloadingName() const { return _downloadingName; }
  QString searchText() const;
  void setSearchText(const QString& text);

  // ---- What the page shows (tests and the screenshots) ---------------------------
  QString contentState() const;  // "loading", "empty" or "grid"
  BrowserEmptyState* emptyState() const { return empty_; }
  BrowserSelectionBar* selectionBar() const { return selectionBar_; }
  DownloadProgressCard* progressCard() const { return progress_; }
  LazyGrid* grid() const { return grid_; }
  HoverIconButton* clearButton() const { return clear_; }
  PageVeil* veil() const { return veil_; }
  CompactFileGridCard* cardAt(int index) const;
  QString titleText() const;

  // ---- Operations ------------------------------------------------------------------
  StorageItemList _getFilteredFiles() const;
  void _toggleSelection(const QString& path);
  void _selectAll();
  void _clearSelection();
  QCoro::Task<void> _showRenameDialog(StorageItemPtr item);
  QCoro::Task<void> _showDeleteDialog(StorageItemPtr item);
  QCoro::Task<void> _showDeleteSelectedDialog();
  QCoro::Task<void> _downloadSingleFile(StorageItemPtr item);
  QCoro::Task<void> _downloadSelected();
  QCoro::Task<void> _openFile(StorageItemPtr item);
  QCoro::Task<void> _uploadFiles();
  QCoro::Task<void> _recordAudio();
  void _goBack();

  // How a saved file is opened with its default application (tests put
  // their own; empty: UrlLauncher::openFile).
  using FileOpener = std::function<QCoro::Task<OpenOutcome>(QString path)>;
  static void setFileOpenerForTest(FileOpener opener);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildHeader();
  QWidget* _buildSearchBar();
  void _buildSelectionBar();
  void _buildFileList();
  void refresh();
  void refreshSelection();
  void bindCard(QWidget* card, int index);
  void _showSnackBar(const QString& text, bool isSuccess = true);
  // The listed file at `path`, when there is one.
  StorageItemPtr listedAt(const QString& path) const;
  // Lists the folder again, not waited for.
  void reload();

  DriveProvider& drive_;
  QStringList _selectedPaths;
  bool _isSelectionMode = false;
  bool _isDownloading = false;
  double _downloadProgress = 0.0;
  QString _downloadingName;
  bool opened_ = false;
  StorageItemList shown_;  // _getFilteredFiles() as last laid out

  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  HoverIconButton* clear_ = nullptr;
  BrowserSelectionBar* selectionBar_ = nullptr;
  SelectionButton* selectAllButton_ = nullptr;
  DownloadProgressCard* progress_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BrowserEmptyState* empty_ = nullptr;
  LazyGrid* grid_ = nullptr;
  PageVeil* veil_ = nullptr;
  FileThumbnails* thumbnails_ = nullptr;
};

}  // namespace vexo
