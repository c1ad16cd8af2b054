#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <variant>

#include "controller/main_page.h"

namespace vexo {

// What each page with arguments is opened with.
namespace page_args {

// 11: a record's folders; the record folder id and the record's name.
struct RecordFolders {
  static constexpr MainPage page = MainPage::recordFolders;
  QString folderId;
  QString name;
};
// 12: a folder's files; the folder id and its name, with the record whose
// folders it is among (where "back" leads).
struct FolderFiles {
  static constexpr MainPage page = MainPage::folderFiles;
  QString folderId;
  QString name;
  RecordFolders record{};
};
// 13: the sub-folders of a record folder on the device (its full path).
struct OfflineSubFolders {
  static constexpr MainPage page = MainPage::offlineSubFolders;
  QString recordFolder;
};
// 14: the files of a device folder (its full path), with the record folder
// it belongs to (where "back" leads).
struct OfflineFolderFiles {
  static constexpr MainPage page = MainPage::offlineFolderFiles;
  QString folder;
  QString recordFolder;
};
}  // namespace page_args

// The arguments of the page shown; none for a page without any.
using PageArguments = std::variant<std::monostate, page_args::RecordFolders, page_args::FolderFiles,
                                   page_args::OfflineSubFolders, page_args::OfflineFolderFiles>;

// The main view's page state, an app-wide store of its own: the page number,
// the page before it and what the pages are opened with. Every move to a
// page sets the page and its arguments together and notifies once through
// `changed`; the main view builds the page from it.
//
// The arguments of the record and offline pages stay held after their page
// is left (a drive operation reloads "the shown record's folder"; the
// offline files page goes back to its record folder), until the session
// ends (reset).
class PageState : public QObject {
  Q_OBJECT
 public:
  explicit PageState(QObject* parent = nullptr);

  // The app's page state: the store the root provides; a drive or a page
  // made without the root (a tool, a test) finds one made on first use.
  static PageState& shared();

  // The page number as set (the sidebar lights its entry by number).
  int number() const { return number_; }
  int previousNumber() const { return previousNumber_; }
  MainPage page() const { return main_page::fromNumber(number_); }
  // The arguments of the current page.
  PageArguments arguments() const;

  const QString& fileId() const { return fileId_; }
  const QString& fileName() const { return fileName_; }
  const QString& folderId() const { return folderId_; }
  const QString& folderName() const { return folderName_; }
  const QString& offlineRecordFolder() const { return offlineRecordFolder_; }
  const QString& offlineFolder() const { return offlineFolder_; }

  // ---- Moves: each notifies once ------------------------------------------
  // A page without arguments (an argument page reopens with those held).
  void open(MainPage page);
  void open(const page_args::RecordFolders& args);
  void open(const page_args::FolderFiles& args);
  void open(const page_args::OfflineSubFolders& args);
  void open(const page_args::OfflineFolderFiles& args);
  // The page by number, with the shown record or folder; no id or name
  // given clears them. The previous page takes the old one when it changes.
  void setPage(int number, const QString& fileId = QString(), const QString& fileName = QString());
  // The record folder shown (the folders page's record).
  void setFolder(const QString& folderId, const QString& folderName);

  // ---- Quiet steps ---------------------------------------------------------
  // A step inside the page shown, kept so that the page reopens where it was;
  // no page changes, so nobody is told.
  void setOfflineRecordFolder(const QString& path) { offlineRecordFolder_ = path; }
  void setOfflineFolder(const QString& path) { offlineFolder_ = path; }

  // Forgets everything: home, previous page home, no arguments. Quiet: the
  // screens of the ending session are on their way out.
  void reset();

 signals:
  void changed();

 private:
  void moveTo(int number, const QString& fileId, const QString& fileName);

  int number_ = 1;
  int previousNumber_ = 1;
  QString fileId_;
  QString fileName_;
  QString folderId_;
  QString folderName_;
  QString offlineRecordFolder_;
  QString offlineFolder_;
};

}  // namespace vexo
