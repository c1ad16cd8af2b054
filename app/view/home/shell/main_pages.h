#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace vexo {

class DriveProvider;

// The pages of the main view's page area, and the one table that turns a
// page number into a page.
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

namespace main_pages {

// The page a number belongs to, compared as a plain integer; no number is
// rejected.
MainPage pageFor(int pageNumber);
// The class name of a page's screen.
QString className(MainPage page);
// Whether the page's screen exists in this build; a page whose screen does not
// is shown as the home page.
bool isAvailable(MainPage page);
// The page shown for a number: pageFor, or home when that page has no screen.
MainPage shownPageFor(int pageNumber);
// A new screen for the page (the category-fields page gets the selected
// category). Only for available pages.
QWidget* create(MainPage page, DriveProvider& drive);

// Tests: puts a screen factory in place of a page's own (an empty one
// restores it).
void setFactoryForTest(MainPage page, std::function<QWidget*(DriveProvider&)> factory);

}  // namespace main_pages
}  // namespace vexo
