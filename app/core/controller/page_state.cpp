/*
 * Keeps the main view's page number, the page before it and each page's arguments in one app-wide
 * store. Each move stores what it was given, then goes through moveTo, then emits `changed` once.
 * moveTo records the previous page, sets the shown record and logs. arguments() rebuilds the
 * current page's argument struct from the held fields. reset clears them all without notifying.
 */
#include "controller/page_state.h"

#include "utils/app_stores.h"
#include "utils/log.h"

namespace vexo {

PageState::PageState(QObject* parent) : QObject(parent) {}

// The root's store wins when it has provided one; otherwise a new one is provided on first call,
// and later calls reuse it.
PageState& PageState::shared() {
  AppStores& stores = AppStores::instance();
  if (!stores.provided<PageState>()) stores.provide<PageState>([] { return new PageState; });
  return stores.get<PageState>();
}

// Only pages 11 to 14 carry arguments; each is rebuilt from fields that outlive their page, so
// reopening gives back the last values held.
PageArguments PageState::arguments() const {
  switch (page()) {
    case MainPage::recordFolders:
      return page_args::RecordFolders{fileId_, fileName_};
    case MainPage::folderFiles:
      return page_args::FolderFiles{fileId_, fileName_, {folderId_, folderName_}};
    case MainPage::offlineSubFolders:
      return page_args::OfflineSubFolders{offlineRecordFolder_};
    case MainPage::offlineFolderFiles:
      return page_args::OfflineFolderFiles{offlineFolder_, offlineRecordFolder_};
    default:
      return std::monostate{};
  }
}

void PageState::moveTo(int number, const QString& fileId, const QString& fileName) {
  // Only a real change moves the previous page: with 11 then 12 shown, moving to 12 again keeps 11
  // as previous rather than 12.
  if (number != number_) previousNumber_ = number_;
  number_ = number;
  fileId_ = fileId;
  fileName_ = fileName;
  log(lcApp(), QStringLiteral("Current Page: %1 || Id: %2 || Name: %3")
                   .arg(number_)
                   .arg(fileId_, fileName_));
}

void PageState::open(MainPage page) {
  // Empty id and name clear the shown record.
  moveTo(main_page::numberOf(page), QString(), QString());
  emit changed();
}

void PageState::open(const page_args::RecordFolders& args) {
  moveTo(main_page::numberOf(args.page), args.folderId, args.name);
  // Also held as the folder record, so a later FolderFiles opened without a record of its own goes
  // back to this one.
  folderId_ = args.folderId;
  folderName_ = args.name;
  emit changed();
}

void PageState::open(const page_args::FolderFiles& args) {
  // Without a record of its own the folder belongs to the record held.
  if (!args.record.folderId.isEmpty()) {
    folderId_ = args.record.folderId;
    folderName_ = args.record.name;
  }
  moveTo(main_page::numberOf(args.page), args.folderId, args.name);
  emit changed();
}

void PageState::open(const page_args::OfflineSubFolders& args) {
  offlineRecordFolder_ = args.recordFolder;
  moveTo(main_page::numberOf(args.page), QString(), QString());
  emit changed();
}

void PageState::open(const page_args::OfflineFolderFiles& args) {
  offlineFolder_ = args.folder;
  offlineRecordFolder_ = args.recordFolder;
  moveTo(main_page::numberOf(args.page), QString(), QString());
  emit changed();
}

void PageState::setPage(int number, const QString& fileId, const QString& fileName) {
  moveTo(number, fileId, fileName);
  emit changed();
}

void PageState::setFolder(const QString& folderId, const QString& folderName) {
  folderId_ = folderId;
  folderName_ = folderName;
  log(lcApp(), QStringLiteral("Folder Id: %1 || Folder Name: %2").arg(folderId_, folderName_));
  emit changed();
}

void PageState::reset() {
  number_ = 1;
  previousNumber_ = 1;
  fileId_.clear();
  fileName_.clear();
  folderId_.clear();
  folderName_.clear();
  offlineRecordFolder_.clear();
  offlineFolder_.clear();
}

}  // namespace vexo
