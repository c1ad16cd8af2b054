/*
 * Maps numbered main pages to their screens through a static table of number, page, class name and
 * optional factory. Tests can override a page's factory in a separate map that factoryOf checks
 * first. A page number missing from the table, or a page with no factory, resolves to home, and
 * create names each new screen after its table class when the factory left no object name.
 */
#include "view/home/main_pages.h"

#include <map>

#include "controller/drive_provider.h"
#include "view/home/desktop_home.h"

namespace vexo::main_pages {
namespace {

using Factory = std::function<QWidget*(DriveProvider&)>;

struct Entry {
  // The page numbers are not contiguous: 1 to 6, 11 to 14 and 51.
  int number;
  MainPage page;
  const char* className;
  Factory make;  // empty while the screen does not exist yet
};

// The page-number table. Screens of later steps are added here as they land.
const std::vector<Entry>& table() {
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
      // Page 13: the offline sub-folder page (PatientsSubFolderListDesktop),
      // reading DriveProvider::offlinePatientFolder. Not in this build yet.
      {13, MainPage::offlineSubFolders, "PatientsSubFolderListDesktop", {}},
      // Page 14: the offline folder files page (DesktopSubFolderFilesList),
      // reading DriveProvider::offlineFolder. Not in this build yet.
      {14, MainPage::offlineFolderFiles, "DesktopSubFolderFilesList", {}},
      // Page 51 takes DriveProvider::selectedCategory.
      {51, MainPage::categoryFields, "DesktopManageFields", {}},
  };
  return entries;
}

std::map<MainPage, Factory>& testFactories() {
  static std::map<MainPage, Factory> factories;
  return factories;
}

Factory factoryOf(MainPage page);

const Entry& entryOf(MainPage page) {
  for (const Entry& entry : table())
    if (entry.page == page) return entry;
  // A page not in the table falls back to the first entry, home.
  return table().front();
}

Factory factoryOf(MainPage page) {
  auto it = testFactories().find(page);
  // A test override wins over the table's factory.
  if (it != testFactories().end()) return it->second;
  return entryOf(page).make;
}

}  // namespace

MainPage pageFor(int pageNumber) {
  for (const Entry& entry : table())
    if (entry.number == pageNumber) return entry.page;
  // Unknown page numbers resolve to home.
  return MainPage::home;
}

QString className(MainPage page) { return QString::fromLatin1(entryOf(page).className); }

// Available when either a test override or the table supplies a non-empty factory.
bool isAvailable(MainPage page) { return bool(factoryOf(page)); }

MainPage shownPageFor(int pageNumber) {
  const MainPage page = pageFor(pageNumber);
  return isAvailable(page) ? page : MainPage::home;
}

QWidget* create(MainPage page, DriveProvider& drive) {
  // An unavailable page is built as home instead, and the name below comes from home's entry.
  const Entry& entry = entryOf(isAvailable(page) ? page : MainPage::home);
  QWidget* screen = factoryOf(entry.page)(drive);
  // A name the factory set is kept; otherwise the table's class name is used, e.g. "DesktopHome".
  if (screen->objectName().isEmpty()) screen->setObjectName(QString::fromLatin1(entry.className));
  return screen;
}

void setFactoryForTest(MainPage page, std::function<QWidget*(DriveProvider&)> factory) {
  // Passing an empty function removes the override and restores the table's factory.
  if (factory)
    testFactories()[page] = std::move(factory);
  else
    testFactories().erase(page);
}

}  // namespace vexo::main_pages
