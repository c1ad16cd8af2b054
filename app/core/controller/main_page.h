#pragma once

namespace vexo {

// The pages of the main view's page area. Each has its own page number; a
// number without a page of its own shows home.
enum class MainPage {
  home,                // 1, and every number without a page of its own
  patientsList,        // 2
  syncCentre,          // 3
  diseases,            // 4
  categories,          // 5
  settings,            // 6
  recordFolders,       // 11
  folderFiles,         // 12
  offlineSubFolders,   // 13
  offlineFolderFiles,  // 14
  categoryFields,      // 51
};

namespace main_page {

// The page a number belongs to, compared as a plain integer; no number is
// rejected.
constexpr MainPage fromNumber(int number) {
  switch (number) {
    case 2:
      return MainPage::patientsList;
    case 3:
      return MainPage::syncCentre;
    case 4:
      return MainPage::diseases;
    case 5:
      return MainPage::categories;
    case 6:
      return MainPage::settings;
    case 11:
      return MainPage::recordFolders;
    case 12:
      return MainPage::folderFiles;
    case 13:
      return MainPage::offlineSubFolders;
    case 14:
      return MainPage::offlineFolderFiles;
    case 51:
      return MainPage::categoryFields;
    default:
      return MainPage::home;
  }
}

// The page's own number.
constexpr int numberOf(MainPage page) {
  switch (page) {
    case MainPage::home:
      return 1;
    case MainPage::patientsList:
      return 2;
    case MainPage::syncCentre:
      return 3;
    case MainPage::diseases:
      return 4;
    case MainPage::categories:
      return 5;
    case MainPage::settings:
      return 6;
    case MainPage::recordFolders:
      return 11;
    case MainPage::folderFiles:
      return 12;
    case MainPage::offlineSubFolders:
      return 13;
    case MainPage::offlineFolderFiles:
      return 14;
    case MainPage::categoryFields:
      return 51;
  }
  return 1;
}

}  // namespace main_page
}  // namespace vexo
