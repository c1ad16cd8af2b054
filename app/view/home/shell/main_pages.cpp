/*
 * Maps page numbers to main-view pages and builds their screens from one static table. entryOf and
 * pageFor search that table linearly and fall back to the home row. factoryOf prefers a test
 * factory over the table's own, so a test factory also makes a page count as available. create and
 * shownPageFor both send unavailable pages to home.
 */
#include "view/home/shell/main_pages.h"

#include <map>

#include "controller/drive_provider.h"
#include "view/home/home/desktop_home.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"

namespace vexo::main_pages {
namespace {

using Factory = std::function<QWidget*(DriveProvider&)>;

// One row per page; a row whose make is empty counts as unavailable unless a test factory is set
// for its page.
struct Entry {
  int number;
  MainPage page;
  const char* className;
  Factory make;  // empty while the screen does not exist yet
};

// The page-number table. Screens of later steps are added here as they land.
const std::vector<Entry>& table() {
  // Built once on first call; entryOf falls back to front(), the home row.
  static const std::vector<Entry> entries{
      {1, MainPage::home, "DesktopHome",
       [](DriveProvider&) -> QWidget* { return new DesktopHome; }},
      {2, MainPage::patientsList, "DesktopPatientsList", {}},
      {3, MainPage::syncCentre, "DesktopSyncScreen", {}},
      {4, MainPage::diseases, "DesktopManageDiseases", {}},
      {5, MainPage::categories, "DesktopManageCategory", {}},
      {6, MainPage::settings, "DesktopSettingsPage", {}},
      {11, MainPage::recordFolders, "DesktopPatientsDetailsFolder", {}},
      {12, MainPage::folderFiles, "DesktopPatientsDetailsFiles", {}},
      // The offline explorer: a record folder's sub-folders
      // (DriveProvider::offlinePatientFolder) and a folder's files
      // (DriveProvider::offlineFolder).
      {13, MainPage::offlineSubFolders, "PatientsSubFolderListDesktop",
       [](DriveProvider&) -> QWidget* { return new PatientsSubFolderListDesktop; }},
      {14, MainPage::offlineFolderFiles, "DesktopSubFolderFilesList",
       [](DriveProvider&) -> QWidget* { return new DesktopSubFolderFilesList; }},
      // Page 51 takes DriveProvider::selectedCategory.
      {51, MainPage::categoryFields, "DesktopManageFields", {}},
  };
  return entries;
}

std::map<MainPage, Factory>& testFactories() {
  // Test overrides keyed by page, shared by every call for the program's lifetime.
  static std::map<MainPage, Factory> factories;
  return factories;
}

Factory factoryOf(MainPage page);

const Entry& entryOf(MainPage page) {
  for (const Entry& entry : table())
    if (entry.page == page) return entry;
  // Reached only for a MainPage value with no row; every listed enumerator has one.
  return table().front();
}

Factory factoryOf(MainPage page) {
  auto it = testFactories().find(page);
  // A test factory wins, even for a page whose table make is empty.
  if (it != testFactories().end()) return it->second;
  return entryOf(page).make;
}

}  // namespace

MainPage pageFor(int pageNumber) {
  for (const Entry& entry : table())
    if (entry.number == pageNumber) return entry.page;
  // Numbers without a row, e.g. 7 or -1, give home.
  return MainPage::home;
}

QString className(MainPage page) { return QString::fromLatin1(entryOf(page).className); }

bool isAvailable(MainPage page) { return bool(factoryOf(page)); }

MainPage shownPageFor(int pageNumber) {
  const MainPage page = pageFor(pageNumber);
  // E.g. 2 gives patientsList, whose make is empty, so home is shown.
  return isAvailable(page) ? page : MainPage::home;
}

QWidget* create(MainPage page, DriveProvider& drive) {
  // Unavailable pages are swapped for home first, so an empty Factory is never called.
  const Entry& entry = entryOf(isAvailable(page) ? page : MainPage::home);
  QWidget* screen = factoryOf(entry.page)(drive);
  // A screen that already has a name keeps it; otherwise it takes the row's class name, e.g.
  // "DesktopHome".
  if (screen->objectName().isEmpty()) screen->setObjectName(QString::fromLatin1(entry.className));
  return screen;
}

void setFactoryForTest(MainPage page, std::function<QWidget*(DriveProvider&)> factory) {
  // An empty factory erases the override, restoring the table's make.
  if (factory)
    testFactories()[page] = std::move(factory);
  else
    testFactories().erase(page);
}

}  // namespace vexo::main_pages
