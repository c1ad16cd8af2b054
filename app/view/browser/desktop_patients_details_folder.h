#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include "model/storage_folder.h"

class QLabel;
class QStackedWidget;

namespace vexo {

class BrowserEmptyState;
class BrowserSelectionBar;
class CompactFolderGridCard;
class DownloadProgressCard;
class DriveProvider;
class LazyGrid;
class SelectionButton;

// Page 11 of the main view: the sub-folders of one record's folder (the
// drive's fileId, named by fileName) as a grid of folder cards, four
// columns, 110 high, 16 apart. The user creates, edits and deletes
// sub-folders through the drive's folder dialogs (a delete asks twice),
// opens a sub-folder's files (page 12), and selects folders to download
// them: one destination folder is asked for, then each selected folder's
// tree is copied into it in turn, a failed one not stopping the others.
// Back always leads home (page 1). Each visit makes a new page: nothing
// selected, the listing started after the first frame, a 400 ms fade-in.
class DesktopPatientsDetailsFolder : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopPatientsDetailsFolder(QWidget* parent = nullptr);
  explicit DesktopPatientsDetailsFolder(DriveProvider& drive, QWidget* parent = nullptr);
  ~DesktopPatientsDetailsFolder() override;

  // ---- State ---------------------------------------------------------------------
  const QStringList& selectedPaths() const { return _selectedPaths; }
  bool isSelectionMode() const { return _isSelectionMode; }
  bool isDownloading() const { return _isDownloading; }
  double downloadProgress() const { return _downloadProgress; }

  // ---- What the page shows (tests and the screenshots) ---------------------------
  // "loading", "empty" or "grid".
  QString contentState() const;
  BrowserEmptyState* emptyState() const { return empty_; }
  BrowserSelectionBar* selectionBar() const { return selectionBar_; }
  DownloadProgressCard* progressCard() const { return progress_; }
  LazyGrid* grid() const { return grid_; }
  // The card that shows the folder at `index`, when it is in view.
  CompactFolderGridCard* cardAt(int index) const;
  QString titleText() const;

  // ---- Operations ------------------------------------------------------------------
  void _toggleSelection(const QString& path);
  void _selectAll();
  void _clearSelection();
  QCoro::Task<void> _downloadSelected();
  QCoro::Task<void> _createFolder();
  QCoro::Task<void> _renameFolder(StorageFolder folder);
  QCoro::Task<void> _deleteFolder(StorageFolder folder);
  void _openFolder(const StorageFolder& folder);
  void _goBack();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* _buildHeader();
  void _buildSelectionBar();
  void _buildDownloadProgress();
  void _buildFolderList();
  void refresh();
  void refreshSelection();
  void bindCard(QWidget* card, int index);
  void _showSnackBar(const QString& text, bool isSuccess = true);
  // Shows `dialog` over the navigator, not closed by its barrier, and
  // waits until it closes.
  QCoro::Task<void> showDrivePanel(QWidget* dialog);
  QCoro::Task<void> reload();

  DriveProvider& drive_;
  QStringList _selectedPaths;
  bool _isSelectionMode = false;
  bool _isDownloading = false;
  double _downloadProgress = 0.0;
  bool opened_ = false;

  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  BrowserSelectionBar* selectionBar_ = nullptr;
  SelectionButton* selectAllButton_ = nullptr;
  DownloadProgressCard* progress_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BrowserEmptyState* empty_ = nullptr;
  LazyGrid* grid_ = nullptr;
};

}  // namespace vexo
