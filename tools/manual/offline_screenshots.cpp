// Draws the offline pages, the tasks panels and the drive dialogs into PNG
// files for looking at them: into VEXO_SCREENSHOT_DIR, else ./offline-shots.
// Pictures, not checks; run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/create_folder.h"
#include "controls/drive_file_dialogs.h"
#include "controls/drive_folder_dialog.h"
#include "controls/look/messages.h"
#include "controls/offline_widgets.h"
#include "controls/update_file_name.h"
#include "support/test_support.h"
#include "utils/shared_preferences.h"
#include "view/home/offline/compact_offline_file_grid_card.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/offline_folder_card.h"
#include "view/home/offline/offline_listing_page.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/tasks/files_tasks_panel.h"
#include "view/home/tasks/tasks_panel_dialog.h"

using namespace vexo;

namespace {

// Makes the parent folders, then creates the file and sets its length to `size` bytes; a size of 0
// gives an empty file, as used for the `.keep` files that only make a folder exist. If the file
// cannot be opened, nothing is written and no error is reported.
void touch(const QString& path, qint64 size = 1) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.resize(size);
}

// Fills the image with a checkerboard of 40-pixel squares. Pixel (45, 10) gives 1 + 0 = 1, which
// is odd, so it takes `a`; pixel (10, 10) gives 0, so it takes `b`. `QImage::save` picks the file
// format from the path's suffix.
void image(const QString& path, QSize size, QColor a, QColor b) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage img(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) img.setPixelColor(x, y, ((x / 40 + y / 40) % 2) ? a : b);
  img.save(path);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared: `initTestCase` first, then one
// slot for pages and panels, then one for the empty panels and the dialogs.
class OfflineScreensTest : public QObject {
  Q_OBJECT

  QString out_;
  // Grabs the widget into `out_/<name>.png`. A failed save marks the test as failed, but `QVERIFY`
  // returns only from this helper, so the slot that called it goes on.
  void save(QWidget& w, const QString& name) {
    QTest::qWait(350);  // a picture: the animations have no end signal to wait for
    QVERIFY(w.grab().save(out_ + "/" + name + ".png"));
  }

 private slots:
  void initTestCase() {
    // The folder comes from `VEXO_SCREENSHOT_DIR` when it is set; otherwise it is `offline-shots`
    // under the current directory.
    out_ = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/offline-shots");
    QDir().mkpath(out_);
    test::isolateUserFiles();
    const QDir fonts(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/asstes/fonts");
    for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
      QFontDatabase::addApplicationFont(fonts.filePath(f));
    QApplication::setFont(QFont(QStringLiteral("Satoshi")));
    // Sets snack bars to stay up for 60 s.
    messages::snackBarDurationMs() = 60000;
  }

  // Builds a record folder in a temporary directory: four named sub-folders, a hidden `.cache`
  // folder, and an `Imaging` folder that holds two images, files of various sizes, a `.meta.json`
  // and a `Follow-up` sub-folder.
  void pagesAndPanels() {
    QTemporaryDir dir;
    const QString rec = dir.filePath("Sync/Jane Doe-12");
    for (const char* f : {"Lab Results", "Imaging", "Prescriptions", "Consent Forms", ".cache"})
      touch(rec + "/" + f + "/.keep", 0);
    touch(rec + "/Imaging/a.dcm");
    touch(rec + "/Imaging/b.dcm");
    const QString sub = rec + "/Imaging";
    image(sub + "/chest_xray.png", QSize(900, 700), QColor(40, 40, 40), QColor(200, 200, 200));
    image(sub + "/knee.jpg", QSize(600, 900), QColor(30, 90, 160), QColor(220, 235, 250));
    touch(sub + "/Radiology report final version.pdf", 245760);
    touch(sub + "/notes.txt", 2048);
    touch(sub + "/voice_note_1712.m4a", 3 * 1048576);
    touch(sub + "/billing.xlsx", 40000);
    touch(sub + "/archive.zip", 5 * 1048576);
    touch(sub + "/housekeeping.pdf", 1000);
    touch(sub + "/.meta.json", 10);
    QDir().mkpath(sub + "/Follow-up");

    DriveProvider drive;
    BackgroundTaskManager tasks;
    ui::Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    // The shared page state is set before the page that reads it is built.
    PageState::shared().setOfflineRecordFolder(rec);

    auto* page13 =
        new PatientsSubFolderListDesktop(drive, tasks, page_args::OfflineSubFolders{rec});
    nav.push(page13);
    QTRY_VERIFY(!page13->isLoading());
    page13->grid()->refresh();
    // `qobject_cast` returns null when card 2 is not a folder card; the hover is then skipped.
    if (auto* card = qobject_cast<OfflineFolderCard*>(page13->grid()->cardAt(2)))
      card->setHoveredForTest(true);
    save(nav, "page13");
    page13->_toggleSelection(page13->folders()[1]);
    page13->_toggleSelection(page13->folders()[3]);
    save(nav, "page13_selection");

    // Tasks of every status for the panels.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int chunks = 0;
    tasks.setChunkSize(1048576);
    tasks.setChunkGate([&](const QString& source) {
      if (!source.endsWith("archive.zip")) return;
      std::unique_lock lock(m);
      if (++chunks < 3) return;
      cv.wait(lock, [&] { return open; });
    });
    // `out/notes.txt` becomes a folder that holds a file `x`.
    touch(dir.filePath("out/notes.txt/x"));  // makes one copy fail
    tasks.addDownloadTasks(dir.filePath("out"), {sub + "/notes.txt", sub + "/knee.jpg"});
    // Both downloads must end before the uploads are added, so the panels show this batch as
    // finished.
    QTRY_COMPARE(tasks.activeCount(), 0);
    tasks.addUploadTasks(dir.filePath("in"),
                         {sub + "/archive.zip", sub + "/billing.xlsx", sub + "/chest_xray.png",
                          sub + "/voice_note_1712.m4a"});
    tasks.addUploadTasks(dir.filePath("in"), {sub + "/Radiology report final version.pdf"});
    QTest::qWait(200);
    save(nav, "page13_tasks_indicator");
    TasksPanelDialog::show(page13, tasks);
    save(nav, "tasks_panel");
    nav.pop();

    PageState::shared().setOfflineFolder(sub);
    auto* page14 =
        new DesktopSubFolderFilesList(drive, tasks, page_args::OfflineFolderFiles{sub, rec});
    nav.pushReplacement(page14);
    QTRY_VERIFY(!page14->isLoading());
    // Two thumbnails, one each for `chest_xray.png` and `knee.jpg`.
    QTRY_COMPARE(page14->thumbnailCache().size(), 2);
    QTest::qWait(100);
    page14->grid()->refresh();
    if (auto* card = qobject_cast<CompactOfflineFileGridCard*>(page14->grid()->cardAt(3)))
      card->setHoveredForTest(true);
    save(nav, "page14");
    page14->_toggleSelection(page14->files()[2]);
    page14->_toggleSelection(page14->files()[5]);
    save(nav, "page14_selection");
    FilesTasksPanel::show(page14, tasks);
    save(nav, "page14_tasks_panel");
    nav.pop();
    page14->_clearSelection();
    // `zzz` matches no file name, which gives the empty-search picture.
    page14->setSearchText("zzz");
    save(nav, "page14_empty_search");
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
    QTRY_COMPARE(tasks.activeCount(), 0);
    // The narrow picture is taken at 900 px wide with the search cleared.
    nav.resize(900, 700);
    page14->setSearchText("");
    save(nav, "page14_narrow");
  }

  // Sets doctor id 7 and the temporary directory as the cloud sync path, and waits for the drive
  // switch to turn on before any dialog is built.
  void emptyPanelAndDialogs() {
    QTemporaryDir dir;
    SharedPreferences::instance().setInt(QString::fromLatin1(prefs::kDoctorId), 7);
    SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath), dir.path());
    DriveProvider drive;
    test::await(drive.changeSwitch(true));
    BackgroundTaskManager tasks;
    ui::Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    nav.push(new QWidget);
    TasksPanelDialog::show(&nav, tasks);
    save(nav, "tasks_panel_empty");
    nav.pop();
    FilesTasksPanel::show(&nav, tasks);
    save(nav, "page14_tasks_panel_empty");
    nav.pop();

    auto* create = new CreateFolder(drive, "Create New Folder", FolderType::Create, "7/John");
    nav.showDialog(create, true);
    save(nav, "folder_dialog_create");
    // The form is submitted before any name is typed; the picture after it shows the dialog in
    // that state.
    test::await(create->_submit());
    save(nav, "folder_dialog_errors");
    create->setNameText("Bad:Name");
    save(nav, "folder_dialog_bad_name");
    nav.pop();

    touch(dir.filePath("7/John/Scans/.keep"), 0);
    QFile meta(dir.filePath("7/John/Scans/.meta.json"));
    meta.open(QIODevice::WriteOnly);
    // The folder's stored details, which the edit dialog reads in before its picture is taken.
    meta.write("{\"folderColor\":\"#9a9cff\",\"modifiedTime\":\"2024-03-05T00:00:00.000\"}");
    meta.close();
    auto* edit =
        new CreateFolder(drive, "Edit Folder Details", FolderType::Update, "7/John/Scans", "Scans");
    nav.showDialog(edit, true);
    QTRY_VERIFY(!edit->isPrefilling());
    save(nav, "folder_dialog_edit");
    nav.pop();

    nav.showDialog(
        new UpdateFileName(drive, "Rename File", "7/John/Scans/report.pdf", "report.pdf"), true);
    save(nav, "rename_dialog");
    nav.pop();
    auto opened = AppConfirmDialog::open(
        &nav, DeleteFile::make(drive, "report.pdf", "7/John/Scans/report.pdf"), true);
    save(nav, "delete_file_dialog");
    nav.pop();
    // The dialog was popped first, so awaiting the open task here finishes instead of blocking.
    test::await(std::move(opened));
    QCoro::Task<QVariant> asked =
        ask(nav.top(), OfflineListingPage::deleteQuestion("Delete 3 items?"));
    save(nav, "delete_items_dialog");
    nav.pop();
    // Popping the question dialog must give an answer that converts to false.
    QVERIFY(!test::await(std::move(asked)).toBool());
  }
};

// Builds `main`, which makes the application object and runs each private slot of the class.
QTEST_MAIN(OfflineScreensTest)
#include "offline_screenshots.moc"
