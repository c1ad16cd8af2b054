// The offline explorer from end to end inside the main view: a record folder
// of the desktop sync folder is opened from the offline home, a sub-folder is
// entered, two files are copied in and one out with the tasks panel open, a
// file is renamed, a sub-folder is created and edited with a colour and a
// date, and files are deleted. With VEXO_SCREENSHOT_DIR set it also writes
// what the window shows at each step.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "controls/app_confirm_dialog.h"
#include "controls/create_folder.h"
#include "controls/drive_file_dialogs.h"
#include "controls/drive_folder_dialog.h"
#include "controls/look/messages.h"
#include "controls/offline_widgets.h"
#include "controls/update_file_name.h"
#include "home/home_fixture.h"
#include "support/test_files.h"
#include "view/home/home/desktop_home.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/shell/desktop_main_view.h"
#include "view/home/tasks/files_tasks_panel.h"

using namespace vexo;

namespace {

using test::readFile;
using test::writeFile;

}  // namespace

// Runs the whole offline explorer scenario as one test slot; the fields below feed the faked file
// dialog channel, so each step sets them before it triggers a dialog.
class OfflineScenarioTest : public QObject {
  Q_OBJECT

  QString shots_;
  // Directory that the faked "getDirectoryPath" call returns; while it is empty the call answers
  // with a CBOR null instead.
  QString pickedDirectory_;
  // Paths that the faked "openFiles" call returns, in this order.
  QStringList pickedFiles_;

  // Writes a PNG of the window only when a screenshot directory was given, so normal runs skip
  // both the wait and the file write.
  void snap(QWidget* window, const QString& name) {
    if (shots_.isEmpty()) return;
    QTest::qWait(350);  // UNAVOIDABLE: pictures only, on request; the animations give no end signal
    QVERIFY(window->grab().save(shots_ + "/" + name + ".png"));
  }

 private slots:
  // The snack bar duration is raised to 60000 ms so that snack bars stay up long enough for the
  // checks that look for them, and the file dialog channel is replaced before any page can call
  // it.
  void initTestCase() {
    test::setUpHomeTests();
    shots_ = qEnvironmentVariable("VEXO_SCREENSHOT_DIR");
    if (!shots_.isEmpty()) QDir().mkpath(shots_);
    messages::snackBarDurationMs() = 60000;
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [this](const QString& method, const QCborValue&) -> QCborValue {
                        if (method == QLatin1String("getDirectoryPath"))
                          return pickedDirectory_.isEmpty() ? QCborValue(QCborValue::Null)
                                                            : QCborValue(pickedDirectory_);
                        if (method == QLatin1String("openFiles"))
                          return QCborArray::fromStringList(pickedFiles_);
                        // Any other method on the channel gets an empty CBOR value.
                        return {};
                      });
  }

  void offlineExplorerEndToEnd() {
    test::HomeEnv env;
    const qint64 id = env.addRecord(QStringLiteral("Jane Doe"));
    QTemporaryDir sync;
    QTemporaryDir elsewhere;
    // The record folder is named "<name>-<id>"; for example, id 7 gives "Jane Doe-7" under the
    // sync root.
    const QString record = sync.filePath(QStringLiteral("Jane Doe-%1").arg(id));
    writeFile(record + "/Imaging/chest.png", "png");
    // The empty .keep file sits beside chest.png, yet the Imaging page below counts only one file.
    writeFile(record + "/Imaging/.keep", {});
    writeFile(record + "/Lab Results/cbc.pdf", "pdf");
    writeFile(elsewhere.filePath("picked/knee.jpg"), "knee");
    // 300000 bytes of 'r' make a file that is much larger than the others; its copy is checked by
    // size rather than by content.
    writeFile(elsewhere.filePath("picked/referral.pdf"), QByteArray(300000, 'r'));
    SharedPreferences& prefs = SharedPreferences::instance();
    // Pointing the sync path at the temporary folder and switching on offline mode is what makes
    // the drive go offline, which the check below waits for.
    prefs.setString(QString::fromLatin1(prefs::kCloudSyncPath), sync.path());
    prefs.setBool(QString::fromLatin1(prefs::kDesktopOfflineMode), true);

    ui::Navigator nav;
    nav.resize(1280, 800);
    auto* view = new DesktopMainView;
    nav.push(view);
    nav.show();
    DriveProvider& drive = env.drive();
    QTRY_VERIFY(drive.isOffline());

    // The offline home shows the record folder; its card opens page 13.
    auto* home = qobject_cast<DesktopHome*>(view->currentPageWidget());
    QVERIFY(home);
    QTRY_COMPARE(home->offlineRecords().size(), 1);
    snap(&nav, "e2e_1_home_offline");
    home->openOfflineRecord(0);
    QTRY_COMPARE(view->currentPage(), MainPage::offlineSubFolders);
    auto* subfolders = qobject_cast<PatientsSubFolderListDesktop*>(view->currentPageWidget());
    QVERIFY(subfolders);
    // These are the two sub-folders written above, Imaging and Lab Results.
    QTRY_COMPARE(subfolders->folders().size(), 2);
    snap(&nav, "e2e_2_page13");

    // Into the sub-folder.
    subfolders->tapFolder(subfolders->folders().first());
    QTRY_COMPARE(view->currentPage(), MainPage::offlineFolderFiles);
    auto* files = qobject_cast<DesktopSubFolderFilesList*>(view->currentPageWidget());
    QVERIFY(files);
    QTRY_VERIFY(!files->isLoading());
    QCOMPARE(files->titleText(), QStringLiteral("Imaging"));
    QCOMPARE(files->files().size(), 1);

    // Two files in, with the page's tasks panel open.
    pickedFiles_ = {elsewhere.filePath("picked/knee.jpg"),
                    elsewhere.filePath("picked/referral.pdf")};
    files->_uploadFiles();
    // A snack bar shows that the upload has started, and only then is the tasks panel opened.
    QTRY_VERIFY(nav.findChild<QWidget*>(QStringLiteral("SnackBar")));
    files->_showTasksPanel();
    auto* panel = nav.findChild<FilesTasksPanel*>();
    QVERIFY(panel);
    // Each picked file finishes as one background task, so two completed tasks mean two rows in
    // the panel.
    QTRY_COMPARE(AppStores::instance().get<BackgroundTaskManager>().completedTasks().size(), 2);
    QCOMPARE(panel->rowViews().size(), 2);
    snap(&nav, "e2e_3_copies_in_panel");
    // The panel is closed before the page is used again.
    nav.popRoute(panel);
    QCOMPARE(readFile(record + "/Imaging/knee.jpg"), QByteArray("knee"));
    QCOMPARE(readFile(record + "/Imaging/referral.pdf").size(), 300000);

    // The page shows the copied files by itself. One file out.
    QTRY_COMPARE(files->files().size(), 3);
    // The download target must exist and be set before the download asks for a directory.
    pickedDirectory_ = elsewhere.filePath("out");
    QDir().mkpath(pickedDirectory_);
    files->_toggleSelection(files->files()[1]);  // knee.jpg
    files->_downloadSelected();
    QTRY_COMPARE(readFile(pickedDirectory_ + "/knee.jpg"), QByteArray("knee"));
    snap(&nav, "e2e_4_page14");

    // Delete a file from the page.
    files->_toggleSelection(files->files()[2]);  // referral.pdf
    // Deleting opens a confirmation dialog first, and nothing is removed until its confirm button
    // is clicked.
    files->_deleteSelected();
    AppConfirmDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = nav.findChild<AppConfirmDialog*>(
                     QStringLiteral("deleteSelectionDialog"))) != nullptr);
    snap(&nav, "e2e_5_delete_confirm");
    confirm->findChild<QPushButton*>(QStringLiteral("confirmDelete"))->click();
    // The list drops from 3 entries to 2 once the file is gone from disk.
    QTRY_COMPARE(files->files().size(), 2);
    QVERIFY(!QFileInfo::exists(record + "/Imaging/referral.pdf"));

    // The drive dialogs on the record's drive folder under the same root.
    const QString doctor = QString::number(env.doctorId);
    writeFile(sync.filePath(doctor + "/Jane Doe/notes.txt"), "n");
    auto* rename = new UpdateFileName(drive, QStringLiteral("Rename File"),
                                      doctor + "/Jane Doe/notes.txt", QStringLiteral("notes.txt"));
    nav.showDialog(rename, true);
    // Only the stem is typed; the ".txt" extension is kept, so "notes.txt" becomes "history.txt".
    rename->setText(QStringLiteral("history"));
    snap(&nav, "e2e_6_rename");
    test::await(rename->_submit());
    QVERIFY(QFileInfo::exists(sync.filePath(doctor + "/Jane Doe/history.txt")));
    QTRY_COMPARE(test::toastText(&nav), QStringLiteral("Success: File name updated"));

    // The date picker is replaced by one that always answers 5 March 2025, so no real picker
    // opens.
    CreateFolder::datePicker() = [](QWidget*, QDate) -> QCoro::Task<std::optional<QDate>> {
      co_return QDate(2025, 3, 5);
    };
    auto* create = new CreateFolder(drive, QStringLiteral("Create New Folder"), FolderType::Create,
                                    doctor + "/Jane Doe");
    nav.showDialog(create, true);
    create->setNameText(QStringLiteral("Consults"));
    // Colour index 5 is read back below as "#ff7537".
    create->selectColor(5);
    // This runs the replaced picker, so the folder gets 2025-03-05 as its date.
    test::await(create->_selectDate());
    snap(&nav, "e2e_7_create_folder");
    test::await(create->_submit());
    QTRY_COMPARE(test::toastText(&nav), QStringLiteral("Success: Folder created successfully"));

    auto* edit = new CreateFolder(drive, QStringLiteral("Edit Folder Details"), FolderType::Update,
                                  doctor + "/Jane Doe/Consults", QStringLiteral("Consults"));
    nav.showDialog(edit, true);
    // Edit mode first loads the existing folder details, so nothing is read until prefilling ends.
    QTRY_VERIFY(!edit->isPrefilling());
    // The date is shown as day/month/year, so 5 March 2025 appears as "5/3/2025".
    QCOMPARE(edit->dateText(), QStringLiteral("5/3/2025"));
    QCOMPARE(edit->selectedColor().value_or(QString()), QStringLiteral("#ff7537"));
    // Colour index 16 must end up in the metadata as "#4986e7".
    edit->selectColor(16);
    edit->setNameText(QStringLiteral("Consultations"));
    snap(&nav, "e2e_8_edit_folder");
    test::await(edit->_submit());
    QTRY_COMPARE(test::toastText(&nav),
                 QStringLiteral("Success: Folder details edited successfully"));
    // The metadata is read from the new folder name, which shows that the edit moved the folder
    // together with its .meta.json.
    const QJsonObject meta =
        QJsonDocument::fromJson(
            readFile(sync.filePath(doctor + "/Jane Doe/Consultations/.meta.json")))
            .object();
    QCOMPARE(meta.value("folderColor").toString(), QStringLiteral("#4986e7"));
    // modifiedTime carries the picked date, not the time of the run.
    QVERIFY(meta.value("modifiedTime").toString().startsWith(QStringLiteral("2025-03-05")));

    // Delete a file through the drive's delete dialog.
    auto pending = AppConfirmDialog::open(
        &nav,
        DeleteFile::make(drive, QStringLiteral("history.txt"), doctor + "/Jane Doe/history.txt"),
        true);
    AppConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = nav.findChild<AppConfirmDialog*>()) != nullptr);
    snap(&nav, "e2e_9_delete_file");
    dialog->findChild<QPushButton*>(QStringLiteral("confirmDelete"))->click();
    // The outcome is compared as int, and it must be "done" once the delete has gone through.
    QCOMPARE(int(test::await(std::move(pending)).kind), int(ConfirmOutcome::Kind::done));
    QVERIFY(!QFileInfo::exists(sync.filePath(doctor + "/Jane Doe/history.txt")));
    // The static picker hook is cleared so it does not stay set after this test.
    CreateFolder::datePicker() = nullptr;

    // Back from page 14 to page 13 (the record folder has sub-folders).
    files->goBack();
    QTRY_COMPARE(view->currentPage(), MainPage::offlineSubFolders);
    auto* back = qobject_cast<PatientsSubFolderListDesktop*>(view->currentPageWidget());
    QVERIFY(back);
    // The returned page must finish loading before the test ends.
    QTRY_VERIFY(!back->isLoading());
  }
};

QTEST_MAIN(OfflineScenarioTest)
#include "test_offline_scenario.moc"
