#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "controller/page_state.h"
#include "model/storage_item.h"
#include "services/platform/url_launcher.h"
#include "view/browser/browser_grid_page.h"

class QLineEdit;

namespace vexo {

class CompactFileGridCard;
class FileThumbnails;
class Veil;

// Page 12 of the main view: the files of one drive folder (its arguments:
// the folder's drive path and name, and its record) under a search field,
// as a grid of file cards, five columns, 120 high, 16 apart. The user
// uploads files into the folder, records an audio note into it, opens a
// file in the preview, renames, deletes (asked twice) and downloads files
// one by one, and selects files to download or delete them together; a
// file that fails does not stop the others, and the outcome says how many
// of how many went and which failed. Back leads to the record's folders
// (page 11). Each visit makes a new page: empty search, nothing selected,
// the listing started after the first frame, a 400 ms fade-in.
class DesktopPatientsDetailsFiles : public BrowserGridPage {
  Q_OBJECT
 public:
  explicit DesktopPatientsDetailsFiles(page_args::FolderFiles folder, QWidget* parent = nullptr);
  DesktopPatientsDetailsFiles(DriveProvider& drive, page_args::FolderFiles folder,
                              QWidget* parent = nullptr);
  ~DesktopPatientsDetailsFiles() override;

  // ---- State ---------------------------------------------------------------------
  const QString& downloadingName() const { return _downloadingName; }
  QString searchText() const;
  void setSearchText(const QString& text);

  // ---- What the page shows (tests and the screenshots) ---------------------------
  KitButton* clearButton() const { return clear_; }
  Veil* veil() const { return veil_; }
  CompactFileGridCard* cardAt(int index) const;

  // ---- Operations ------------------------------------------------------------------
  StorageItemList _getFilteredFiles() const;
  QCoro::Task<void> _showRenameDialog(StorageItemPtr item);
  QCoro::Task<void> _showDeleteDialog(StorageItemPtr item);
  QCoro::Task<void> _showDeleteSelectedDialog();
  QCoro::Task<void> _downloadSingleFile(StorageItemPtr item);
  QCoro::Task<void> _downloadSelected();
  QCoro::Task<void> _openFile(StorageItemPtr item);
  QCoro::Task<void> _uploadFiles();
  QCoro::Task<void> _recordAudio();
  void _goBack() override;

  // How a saved file is opened with its default application (tests put
  // their own; empty: UrlLauncher::openFile).
  using FileOpener = std::function<QCoro::Task<OpenOutcome>(QString path)>;
  static void setFileOpenerForTest(FileOpener opener);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  QStringList shownPaths() const override;
  QString progressText() const override;
  void bindCard(QWidget* card, int index) override;
  void startListing() override { reload(); }

 private:
  void _buildHeader();
  QWidget* _buildSearchBar();
  QList<KitButton*> _buildSelectionActions();
  void refresh();
  // The listed file at `path`, when there is one.
  StorageItemPtr listedAt(const QString& path) const;
  // Lists the folder again, not waited for.
  void reload();

  const page_args::FolderFiles folder_;
  QString _downloadingName;
  StorageItemList shown_;  // _getFilteredFiles() as last laid out

  QLineEdit* search_ = nullptr;
  KitButton* clear_ = nullptr;
  Veil* veil_ = nullptr;
  FileThumbnails* thumbnails_ = nullptr;
};

}  // namespace vexo
