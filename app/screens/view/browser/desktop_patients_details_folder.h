#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include "controller/page_state.h"
#include "model/storage_folder.h"
#include "view/browser/browser_grid_page.h"

namespace vexo {

class CompactFolderGridCard;

// Page 11 of the main view: the sub-folders of one record's folder (its
// arguments: the folder's drive path and the record's name) as a grid of
// folder cards, four columns, 110 high, 16 apart. The user creates, edits
// and deletes sub-folders through the drive's folder dialogs (a delete asks
// twice), opens a sub-folder's files (page 12), and selects folders to
// download them: one destination folder is asked for, then each selected
// folder's tree is copied into it in turn, a failed one not stopping the
// others. Back always leads home (page 1). Each visit makes a new page: nothing
// selected, the listing started after the first frame, a 400 ms fade-in.
class DesktopPatientsDetailsFolder : public BrowserGridPage {
  Q_OBJECT
 public:
  explicit DesktopPatientsDetailsFolder(page_args::RecordFolders record, QWidget* parent = nullptr);
  DesktopPatientsDetailsFolder(DriveProvider& drive, page_args::RecordFolders record,
                               QWidget* parent = nullptr);
  ~DesktopPatientsDetailsFolder() override;

  // ---- What the page shows (tests and the screenshots) ---------------------------
  // The card that shows the folder at `index`, when it is in view.
  CompactFolderGridCard* cardAt(int index) const;

  // ---- Operations ------------------------------------------------------------------
  QCoro::Task<void> _downloadSelected();
  QCoro::Task<void> _createFolder();
  QCoro::Task<void> _renameFolder(StorageFolder folder);
  QCoro::Task<void> _deleteFolder(StorageFolder folder);
  void _openFolder(const StorageFolder& folder);
  void _goBack() override;

 protected:
  QStringList shownPaths() const override;
  QString progressText() const override;
  void bindCard(QWidget* card, int index) override;
  void startListing() override { reload(); }

 private:
  void _buildHeader();
  void refresh();
  // Shows `dialog` over the navigator, not closed by its barrier, and
  // waits until it closes.
  QCoro::Task<void> showDrivePanel(QWidget* dialog);
  QCoro::Task<void> reload();

  const page_args::RecordFolders record_;
};

}  // namespace vexo
