// Draws the record browser into PNG files for looking at it: the record
// folders page (11) and the folder files page (12) with their selection
// bars, progress cards, empty states and delete dialogs, against the
// storage stand-in and a device tree. Into VEXO_SCREENSHOT_DIR, else
// ./browser-shots. Pictures, not checks; run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QTest>

#include "controller/drive_provider.h"
#include "controls/ask.h"
#include "controls/lazy_grid.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "drive/drive_fixture.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/browser_parts.h"
#include "view/browser/compact_file_grid_card.h"
#include "view/browser/desktop_patients_details_files.h"
#include "view/browser/desktop_patients_details_folder.h"

using namespace vexo;

namespace {

// Reads VEXO_SCREENSHOT_DIR on each call, so main, which creates the directory, and save use the
// same path.
QString out() {
  return qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/browser-shots");
}

// Waits half a second, then grabs the whole navigator, so the picture includes any dialog or snack
// bar on top of the page.
void save(QWidget& w, const QString& name) {
  QTest::qWait(500);  // a picture: the fade and the sweeps have no end signal to wait for
  w.grab().save(out() + "/" + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDir().mkpath(out());
  // If VEXO_SOURCE_DIR is unset, the path becomes /asstes/fonts at the filesystem root. With no
  // .ttf or .otf files found, nothing is registered and Qt substitutes another family for Satoshi.
  const QDir fonts(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/asstes/fonts");
  for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
    QFontDatabase::addApplicationFont(fonts.filePath(f));
  QApplication::setFont(QFont(QStringLiteral("Satoshi")));

  test::DriveFixture fx;
  // Each folder exists only through its .keep object, so all five show on page 11 with no files in
  // them.
  for (const char* name : {"Lab Results", "Imaging", "Prescriptions", "Consent Forms",
                           "A folder with a rather long name that does not fit"})
    fx.storage.putObject(QStringLiteral("12/Jane Doe/%1/.keep").arg(QLatin1String(name)), {});
  // The counter goes from 1 to 11, one per file name, to give each file a different size.
  int i = 0;
  for (const char* name : {"blood-test.pdf", "report.docx", "vitals.xlsx", "talk.pptx", "scans.zip",
                           "visit.mp3", "echo.mp4", "xray.JPG", "photo.webp", "notes.txt",
                           "a very long file name that is cut with an ellipsis.pdf"}) {
    ++i;
    // The size is 700 * i³ bytes: 700 for blood-test.pdf, 5600 for report.docx, up to 931700 for
    // the long name, so the cards show sizes in several units.
    fx.storage.putObject(QStringLiteral("12/Jane Doe/Lab Results/%1").arg(QLatin1String(name)),
                         QByteArray(700 * i * i * i, 'x'));
  }
  // The drive is made after every object is put, so its listings see all of them.
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::cloud);

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.push(new QWidget);
  nav.show();

  const page_args::RecordFolders record{QStringLiteral("12/Jane Doe"), QStringLiteral("Jane Doe")};
  PageState::shared().open(record);
  auto* folders = new DesktopPatientsDetailsFolder(*drive, record);
  nav.push(folders);
  (void)QTest::qWaitFor([&] { return folders->contentState() == QLatin1String("grid"); }, 20000);
  save(nav, "11-folders");
  // Two folders are selected, so the selection bar shows a count of two.
  folders->_toggleSelection(QStringLiteral("12/Jane Doe/Imaging"));
  folders->_toggleSelection(QStringLiteral("12/Jane Doe/Prescriptions"));
  save(nav, "11-selection");
  // The dialog stays open for the picture, and dismissTop closes it before the snack bar.
  auto shown = ask(folders, browser_delete::forFolder("Imaging"));
  save(nav, "11-delete-dialog");
  nav.dismissTop();
  // The 60000 ms duration keeps the snack on screen well past save's 500 ms wait.
  messages::statusSnackBar(folders,
                           "Downloaded 1 of 2 items. Failed: Imaging (1 of 3 files could "
                           "not be downloaded: scan.png (Storage download HTTP 503))",
                           messages::SnackKind::failure, 60000);
  save(nav, "11-failure-snack");
  nav.pop();

  const page_args::FolderFiles labResults{QStringLiteral("12/Jane Doe/Lab Results"),
                                          QStringLiteral("Lab Results"), record};
  PageState::shared().open(labResults);
  auto* files = new DesktopPatientsDetailsFiles(*drive, labResults);
  nav.push(files);
  (void)QTest::qWaitFor([&] { return files->contentState() == QLatin1String("grid"); }, 20000);
  save(nav, "12-files");
  files->_toggleSelection(QStringLiteral("12/Jane Doe/Lab Results/report.docx"));
  save(nav, "12-selection");
  // No name contains "zzz", so the grid gives way to the no-results state; clearing the text
  // restores the files before the dialog.
  files->setSearchText(QStringLiteral("zzz"));
  save(nav, "12-no-results");
  files->setSearchText(QString());
  auto shownFiles = ask(
      files, browser_delete::forFiles("Delete 1 Files?", "1 selected files", Icon::deleteSweep));
  save(nav, "12-delete-dialog");
  nav.dismissTop();
  nav.pop();
  std::printf("pictures in %s\n", qPrintable(out()));
  return 0;
}
