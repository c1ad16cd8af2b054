// The record folders page (11) and the folder files page (12) against the
// storage stand-in (cloud) and a device tree: listing, empty states,
// selection, search, the twice-asked deletes, single and multi-select
// downloads and deletes that carry on past a failing item, and where back
// leads.
#include <ui_engine/ui_app.h>

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "browser_fixture.h"
#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/create_folder.h"
#include "controls/kit_button.h"
#include "controls/lazy_grid.h"
#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "support/test_files.h"
#include "support/test_notices.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/browser_parts.h"
#include "view/browser/compact_file_grid_card.h"
#include "view/browser/compact_folder_grid_card.h"
#include "view/browser/desktop_patients_details_files.h"
#include "view/browser/desktop_patients_details_folder.h"
#include "view/browser/dialog_button.h"
#include "view/browser/modern_button.h"
#include "view/routes.h"

using namespace vexo;
using test::takeSnack;
using test::waitForTop;
using Failure = test::StorageStandIn::Failure;

namespace {

const QString kRecord = QStringLiteral("12/Ann");

// Every file below `dir` as "relative path=content", sorted.
QStringList treeOf(const QString& dir) {
  QStringList lines;
  // Hidden is included so dot-files such as ".keep" would show up if a download wrote them. Only
  // files are listed, so an empty directory never appears here. That is why the folder download
  // test checks "Scans (1)/empty" on its own with isDir.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Paths are made relative to `dir` so the expected lists do not depend on the temporary
    // directory's location; a line reads like "Scans (1)/x.png=png".
    lines << QDir(dir).relativeFilePath(path) + QLatin1Char('=') +
                 QString::fromUtf8(test::readFile(path));
  }
  // Sorting makes the result independent of the order QDirIterator visits entries, so tests can
  // compare against a fixed list.
  lines.sort();
  return lines;
}

// Builds a scripted failure for one operation on one object name; only these three fields are set,
// so the chunked fields keep their defaults (the trickling download builds its Failure by hand).
// The default 503 is the "HTTP 503" quoted in the expected snack texts.
Failure scriptedFailure(const QString& operation, const QString& name, int status = 503) {
  Failure f;
  f.operation = operation;
  f.name = name;
  f.status = status;
  return f;
}

// Clicks "Delete" (true), "Cancel" (false) or the barrier (none) of the
// browser's own delete dialog on top of `nav`; gives its title and message.
// The confirmation of `look` on top of `nav`, once it is there.
AppConfirmDialog* waitForConfirm(ui::Navigator& nav, ConfirmLook look) {
  // Polls the navigator's top for up to 10 s until it is an AppConfirmDialog with the wanted look;
  // the browser's own dialog uses the badge look and the drive's uses the heading look, which
  // tells the two questions of a double-asked delete apart.
  AppConfirmDialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        found = qobject_cast<AppConfirmDialog*>(nav.top());
        return found && found->look() == look;
      },
      10000);
  // The check is repeated because qWaitFor may time out with `found` null or holding a dialog of
  // the other look; a caller then gets nullptr rather than the wrong dialog.
  return found && found->look() == look ? found : nullptr;
}

QString answerBrowserDialog(ui::Navigator& nav, std::optional<bool> answer) {
  auto* dialog = waitForConfirm(nav, ConfirmLook::badge);
  // Returning this marker text lets the caller's QCOMPARE fail with a readable value instead of
  // dereferencing null.
  if (!dialog) return QStringLiteral("<no dialog>");
  // Title and message are read before answering, while the dialog is still on top.
  const QString text = dialog->titleText() + QStringLiteral(" | ") + dialog->messageText();
  // No answer stands for a click on the barrier beside the dialog, which dismissTop performs.
  if (!answer)
    nav.dismissTop();
  else
    (*answer ? dialog->confirmButton() : dialog->cancelButton())->click();
  return text;
}

// Answers the drive's own confirmation; false when there was none.
bool answerDriveConfirm(ui::Navigator& nav, bool remove) {
  auto* dialog = waitForConfirm(nav, ConfirmLook::heading);
  if (!dialog) return false;
  // Its barrier does not close it.
  if (nav.dismissTop()) return false;
  // The drive dialog's buttons are found by object name, "confirmDelete" to go ahead and
  // "confirmCancel" to back out.
  dialog
      ->findChild<QPushButton*>(remove ? QStringLiteral("confirmDelete")
                                       : QStringLiteral("confirmCancel"))
      ->click();
  return true;
}

}  // namespace

// QTest runs every private slot on one instance of this class, so init rebuilds the fixture, the
// navigator and the scripted dialog answers before each test, and cleanup tears them down after
// it.
class BrowserPagesTest : public QObject {
  Q_OBJECT

  test::DriveFixture* fx_ = nullptr;
  // Set per test by useDrive, which must run before openFolders or openFiles, since both
  // dereference it.
  std::unique_ptr<DriveProvider> drive_;
  ui::Navigator* nav_ = nullptr;
  // The folder tests pick this as their download folder, and the file tests plan their save paths
  // inside it; treeOf inspects it afterwards.
  QTemporaryDir* downloads_ = nullptr;
  // The fake file dialogs: the folder picked, and per suggested name the
  // path to save to (none: cancelled).
  std::optional<QString> pickedDirectory_;
  // QMap::value gives an empty optional for a name never inserted, so a file the test did not plan
  // for behaves like a cancelled save.
  QMap<QString, std::optional<QString>> savePlan_;
  // Every suggested name the save dialog was asked with, in order; a file that failed before its
  // save dialog never appears here.
  QStringList askedNames_;
  QStringList pickedFiles_;  // the files the open dialog gives
  // Counts calls to the file opener installed in init, i.e. how often a finished download would
  // have opened the file.
  int opened_ = 0;

  void useDrive(StorageBackend backend) { drive_ = fx_->makeDrive(backend); }

  // Opens page 11 as the app does: the arguments go into PageState first, then the page is pushed.
  // The helper waits, with qWaitFor's default timeout, until the folders are listed and loading
  // has ended. A timed-out wait is ignored here and shows up as failing checks later.
  DesktopPatientsDetailsFolder* openFolders(const QString& id, const QString& name) {
    const page_args::RecordFolders record{id, name};
    PageState::shared().open(record);
    auto* page = new DesktopPatientsDetailsFolder(*drive_, record);
    nav_->push(page);
    (void)QTest::qWaitFor([&] { return drive_->folders().has_value() && !drive_->isLoading(); });
    return page;
  }

  // The FolderFiles arguments always name kRecord and "Ann" as the owning record, even for device
  // paths like "Ann/Scans"; filesBackAndRecorder expects back from page 12 to land on exactly that
  // record.
  DesktopPatientsDetailsFiles* openFiles(const QString& id, const QString& name) {
    const page_args::FolderFiles folder{id, name, {kRecord, QStringLiteral("Ann")}};
    PageState::shared().open(folder);
    auto* page = new DesktopPatientsDetailsFiles(*drive_, folder);
    nav_->push(page);
    (void)QTest::qWaitFor([&] { return drive_->files().has_value() && !drive_->isLoading(); });
    return page;
  }

  // Lists the page's folder again and waits for it.
  void relistFiles() { test::await(drive_->filesInFolderDesktop(drive_->fileId())); }

 private slots:
  void init() {
    fx_ = new test::DriveFixture;
    downloads_ = new QTemporaryDir;
    // These members live across test functions on the same object, so answers left by the previous
    // test are cleared here.
    pickedDirectory_.reset();
    savePlan_.clear();
    askedNames_.clear();
    pickedFiles_.clear();
    opened_ = 0;
    // Answers the file-dialog channel. getDirectoryPath gives Null when no folder is set (no
    // folder chosen). openFiles gives pickedFiles_, and getSavePath looks up savePlan_ by the
    // suggested name. Any other method gets an invalid QCborValue.
    test::fakeChannel(
        QStringLiteral("vexo/file_dialogs"),
        [this](const QString& method, const QCborValue& args) -> QCborValue {
          if (method == QLatin1String("getDirectoryPath"))
            return pickedDirectory_ ? QCborValue(*pickedDirectory_) : QCborValue(QCborValue::Null);
          if (method == QLatin1String("openFiles")) return QCborArray::fromStringList(pickedFiles_);
          if (method == QLatin1String("getSavePath")) {
            const QString name = args.toMap().value(QStringLiteral("suggestedName")).toString();
            askedNames_ << name;
            const std::optional<QString> path = savePlan_.value(name);
            return path ? QCborValue(*path) : QCborValue(QCborValue::Null);
          }
          return {};
        });
    // Every successful file open is counted and reported as opened, so no test depends on an
    // outside application.
    DesktopPatientsDetailsFiles::setFileOpenerForTest([this](QString) -> QCoro::Task<OpenOutcome> {
      ++opened_;
      co_return OpenOutcome::opened;
    });
    nav_ = new ui::Navigator;
    nav_->resize(1280, 800);
    // A plain widget sits at the bottom of the stack, under every page the tests push.
    nav_->push(new QWidget);
    nav_->show();
  }

  void cleanup() {
    // Listings the pages started without waiting end before the world does.
    if (drive_) QTRY_VERIFY_WITH_TIMEOUT(!drive_->isLoading(), 60000);
    // The navigator goes before the drive is reset, because the pages pushed onto it were built on
    // *drive_.
    delete nav_;
    drive_.reset();
    delete downloads_;
    delete fx_;
    // These hooks are static and outlive the test object, so they are reset here; otherwise one
    // test's preview or recorder factory would reach the next test.
    DesktopPatientsDetailsFiles::setFileOpenerForTest({});
    routes::setFilePreviewFactory({});
    routes::setAudioRecorderFactory({});
  }

  // ---- Page 11 ---------------------------------------------------------------------

  void foldersEmptyThenListed() {
    useDrive(StorageBackend::cloud);
    // Only a ".keep" under the record makes the record exist with no subfolders, which the page
    // shows as the empty state.
    fx_->storage.putObject(kRecord + "/.keep", {});
    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    QCOMPARE(page->titleText(), QStringLiteral("Ann"));
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyState()->title(), QStringLiteral("No Folders Found"));
    QCOMPARE(page->emptyState()->line(), QStringLiteral("Create a new folder to get started"));

    // "Lab results" exists only through a file, with no ".keep", and "Scans" only through a
    // ".keep"; both count as folders.
    fx_->storage.putObject(kRecord + "/Lab results/a.pdf", "a");
    fx_->storage.putObject(kRecord + "/Scans/.keep", {});
    // The listing is started on the drive directly and awaited; the open page shows the new result
    // without being reopened.
    test::await(drive_->folderInPatientsDesktop(kRecord));
    QCOMPARE(page->contentState(), QStringLiteral("grid"));
    QCOMPARE(page->grid()->count(), 2);
    // QTRY because the grid builds its cards lazily; cardAt can be null right after the count is
    // known.
    QTRY_VERIFY(page->cardAt(1));
    // Cards are in name order here: "Lab results" before "Scans".
    QCOMPARE(page->cardAt(0)->shownName(), QStringLiteral("Lab results"));
    QCOMPARE(page->cardAt(1)->fields().folder.path, kRecord + "/Scans");
  }

  void foldersSelection() {
    useDrive(StorageBackend::cloud);
    for (const char* name : {"A", "B", "C"})
      fx_->storage.putObject(kRecord + "/" + name + "/.keep", {});
    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    // Waits until the lazy grid has built the third card.
    QTRY_VERIFY(page->cardAt(2));
    BrowserSelectionBar* bar = page->selectionBar();
    QVERIFY(!bar->isVisible());

    // A long press enters selection mode.
    CompactFolderGridCard* first = page->cardAt(0);
    // The press is held with no release until selection mode starts, so the mode comes from the
    // long press and not from a click.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(60, 80));
    QTRY_VERIFY(page->isSelectionMode());  // the long press fired
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(60, 80));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->countText(), QStringLiteral("1 selected"));
    QVERIFY(bar->button(QStringLiteral("Select All")));
    QVERIFY(page->cardAt(0)->fields().isSelected);
    QVERIFY(page->cardAt(2)->showsButtons());  // every card offers edit and delete

    // In selection mode a tap toggles and never opens.
    page->cardAt(1)->clickPart(CompactFolderGridCard::kCardPart);
    page->cardAt(2)->clickPart(CompactFolderGridCard::kCardPart);
    QCOMPARE(drive_->page(), 11);
    QCOMPARE(page->selectedPaths(), QStringList({kRecord + "/A", kRecord + "/B", kRecord + "/C"}));
    QCOMPARE(bar->countText(), QStringLiteral("3 selected"));
    // With every folder selected the bar offers "Deselect All"; deselecting one brings "Select
    // All" back.
    QVERIFY(bar->button(QStringLiteral("Deselect All")));
    page->cardAt(1)->clickPart(CompactFolderGridCard::kCardPart);
    QVERIFY(bar->button(QStringLiteral("Select All")));

    // "Select All" selects every folder in list order, "Deselect All" none.
    bar->button(QStringLiteral("Select All"))->click();
    QCOMPARE(page->selectedPaths(), QStringList({kRecord + "/A", kRecord + "/B", kRecord + "/C"}));
    // "Deselect All" also leaves selection mode and hides the bar, not just the ticks.
    bar->button(QStringLiteral("Deselect All"))->click();
    QVERIFY(!page->isSelectionMode());
    QVERIFY(!bar->isVisible());

    // Toggling the last one off, and "Cancel", both end selection mode.
    page->_toggleSelection(kRecord + "/B");
    page->cardAt(1)->clickPart(CompactFolderGridCard::kCardPart);
    QVERIFY(!bar->isVisible());
    page->_toggleSelection(kRecord + "/C");
    bar->button(QStringLiteral("Cancel"))->click();
    QVERIFY(page->selectedPaths().isEmpty());
    QVERIFY(!bar->isVisible());

    // Out of selection mode a tap opens the folder's files, with the record
    // they belong to.
    page->cardAt(1)->clickPart(CompactFolderGridCard::kCardPart);
    QCOMPARE(drive_->page(), 12);
    QCOMPARE(drive_->fileId(), kRecord + "/B");
    QCOMPARE(drive_->fileName(), QStringLiteral("B"));
    const PageArguments opened = PageState::shared().arguments();
    const auto* files = std::get_if<page_args::FolderFiles>(&opened);
    QVERIFY(files);
    QCOMPARE(files->record.folderId, kRecord);
    QCOMPARE(files->record.name, QStringLiteral("Ann"));
  }

  void foldersDeleteAsksTwice_data() {
    QTest::addColumn<std::optional<bool>>("browserAnswer");
    QTest::addColumn<bool>("driveAnswer");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QStringList>("left");
    // Both objects remain in every row where the deletion does not go ahead; in the failing row,
    // only the object whose delete is scripted to fail is left.
    const QStringList both{"12/Ann/Scans/.keep", "12/Ann/Scans/x.png"};
    QTest::newRow("own cancel") << std::optional<bool>(false) << false << false << "" << both;
    // An empty optional means the browser dialog's barrier is clicked; driveAnswer only matters
    // when the browser dialog was confirmed.
    QTest::newRow("own barrier") << std::optional<bool>() << false << false << "" << both;
    QTest::newRow("drive cancel") << std::optional<bool>(true) << false << false << "" << both;
    QTest::newRow("both") << std::optional<bool>(true) << true << false
                          << "success: Folder deleted successfully" << QStringList();
    // A failed delete is never told as a success.
    QTest::newRow("failing") << std::optional<bool>(true) << true << true
                             << "failure: Delete failed: Exception: 1 of 2 files could not be "
                                "deleted: 12/Ann/Scans/x.png"
                             << QStringList({"12/Ann/Scans/x.png"});
  }
  void foldersDeleteAsksTwice() {
    QFETCH(std::optional<bool>, browserAnswer);
    QFETCH(bool, driveAnswer);
    QFETCH(bool, failing);
    QFETCH(QString, snack);
    QFETCH(QStringList, left);
    useDrive(StorageBackend::cloud);
    fx_->storage.putObject(kRecord + "/Scans/.keep", {});
    fx_->storage.putObject(kRecord + "/Scans/x.png", "x");
    if (failing)
      fx_->storage.addFailure(
          scriptedFailure(test::StorageStandIn::kDelete, kRecord + "/Scans/x.png"));
    // A shown name with quotes and tags; the expected message carries it character for character,
    // and it differs from the path's last segment, so the dialog is seen to use the shown name and
    // not the path.
    const QString quoted = QStringLiteral("My \"best\" <b>scans</b>");
    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    // The baseline is taken after opening, so the page's own first listing does not count as the
    // reload checked below.
    const int listings = fx_->storage.requestCount(test::StorageStandIn::kList);

    // The coroutine runs until it waits on the dialog; the test answers while the task is pending
    // and only awaits it afterwards.
    QCoro::Task<void> run = page->_deleteFolder({quoted, kRecord + "/Scans"});
    QCOMPARE(answerBrowserDialog(*nav_, browserAnswer),
             QStringLiteral("Delete Folder? | Are you sure you want to delete \"%1\"? This action "
                            "cannot be undone.")
                 .arg(quoted));
    // The drive's confirmation only appears once the browser dialog was confirmed; it is then
    // required to be there.
    if (browserAnswer == true) QVERIFY(answerDriveConfirm(*nav_, driveAnswer));
    test::await(std::move(run));
    QCOMPARE(fx_->storage.objectNames(), left);
    if (snack.isEmpty()) {
      QVERIFY(!test::shownSnack(*nav_));
    } else {
      QCOMPARE(takeSnack(*nav_), snack);
      // Whenever a result is told, success or failure, the folders are listed again.
      QVERIFY(fx_->storage.requestCount(test::StorageStandIn::kList) > listings);  // reloaded
    }
  }

  // "New Folder" and a card's edit open the drive's folder dialog, which
  // its barrier does not close; closed with "Cancel" it tells nothing and
  // the folders are listed again.
  void foldersFolderDialogCancelled_data() {
    QTest::addColumn<bool>("edit");
    QTest::newRow("new folder") << false;
    QTest::newRow("edit") << true;
  }
  void foldersFolderDialogCancelled() {
    QFETCH(bool, edit);
    useDrive(StorageBackend::cloud);
    fx_->storage.putObject(kRecord + "/A/.keep", {});
    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    QTRY_VERIFY(page->cardAt(0));
    // Taken after the page's first listing, so the check below proves the cancel itself started a
    // new listing.
    const int listings = fx_->storage.requestCount(test::StorageStandIn::kList);
    if (edit)
      page->cardAt(0)->clickPart(CompactFolderGridCard::kEditPart);
    else
      page->findChild<ModernButton*>()->click();
    auto* dialog = waitForTop<CreateFolder>(*nav_);
    QVERIFY(dialog);
    const QString title =
        edit ? QStringLiteral("Edit Folder Details") : QStringLiteral("Create New Folder");
    bool titled = false;
    // The title may sit in any label of the dialog, so every label is checked.
    for (QLabel* label : dialog->findChildren<QLabel*>()) titled = titled || label->text() == title;
    QVERIFY2(titled, qPrintable(title));
    // The edit dialog is pre-filled with the folder's current name, here "A".
    if (edit) QCOMPARE(dialog->nameText(), QStringLiteral("A"));
    QVERIFY(!nav_->dismissTop());
    dialog->cancelButton()->click();
    QTRY_VERIFY(fx_->storage.requestCount(test::StorageStandIn::kList) > listings);
    QVERIFY(!test::shownSnack(*nav_));
  }

  void foldersBackAlwaysHome() {
    useDrive(StorageBackend::cloud);
    // The drive is put on page 12 first, as if coming back from a folder, to show that back from
    // page 11 still goes to page 1 and not to the previous page.
    drive_->updatePage(12, kRecord + "/A", QStringLiteral("A"));  // arriving from page 12
    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    page->_goBack();
    QCOMPARE(drive_->page(), 1);
    // The page arguments are cleared, while the drive keeps the record's id and name as folderId
    // and folderName.
    QVERIFY(std::holds_alternative<std::monostate>(PageState::shared().arguments()));
    QCOMPARE(drive_->folderId(), kRecord);
    QCOMPARE(drive_->folderName(), QStringLiteral("Ann"));
  }

  // Three folders in selection order: one written whole (beside a folder
  // of its name), one with a failing object, one that trickles in. The run
  // goes on past the failure and tells how many of how many went.
  void foldersDownloadCarriesOnPastAFailure() {
    useDrive(StorageBackend::cloud);
    fx_->storage.putObject(kRecord + "/Scans/.keep", {});
    fx_->storage.putObject(kRecord + "/Scans/x.png", "png");
    fx_->storage.putObject(kRecord + "/Scans/sub/y.txt", "why");
    // "empty" holds only a ".keep"; the result below has the directory but no ".keep" file, which
    // treeOf would list since it includes hidden files.
    fx_->storage.putObject(kRecord + "/Scans/empty/.keep", {});
    fx_->storage.putObject(kRecord + "/Lab results/a.pdf", "pdf");
    fx_->storage.putObject(kRecord + "/Lab results/b.txt", "bee");
    // 20 KiB sent in 2048-byte chunks every 150 ms is 10 chunks, about 1.5 s, long enough to catch
    // the progress text while the third folder is still running.
    fx_->storage.putObject(kRecord + "/Notes/n.txt", QByteArray(20 * 1024, 'n'));
    fx_->storage.addFailure(
        scriptedFailure(test::StorageStandIn::kDownload, kRecord + "/Lab results/b.txt"));
    Failure trickle;
    trickle.operation = test::StorageStandIn::kDownload;
    trickle.name = kRecord + "/Notes/n.txt";
    trickle.chunked = true;
    trickle.chunkBytes = 2048;
    trickle.chunkIntervalMs = 150;
    fx_->storage.addFailure(trickle);
    // With "Scans" already taken in the download folder, that folder is written as "Scans (1)".
    QDir(downloads_->path()).mkdir(QStringLiteral("Scans"));  // the name is taken there
    pickedDirectory_ = downloads_->path();

    auto* page = openFolders(kRecord, QStringLiteral("Ann"));
    // Selection order decides the run order: Scans, then Lab results, then Notes.
    for (const char* name : {"Scans", "Lab results", "Notes"})
      page->_toggleSelection(kRecord + "/" + name);
    QCoro::Task<void> run = page->_downloadSelected();
    // Two of three done while the third trickles in.
    QTRY_COMPARE(page->progressCard()->text(), QStringLiteral("Downloading... 66%"));
    QVERIFY(page->isDownloading());
    QVERIFY(page->progressCard()->isVisible());
    test::await(std::move(run));

    // Lab results counts as a failed item although a.pdf from it is still written, as the tree
    // below shows.
    QCOMPARE(takeSnack(*nav_),
             QStringLiteral("failure: Downloaded 2 of 3 items. Failed: Lab results (1 of 2 files "
                            "could not be downloaded: b.txt (Storage download HTTP 503 for "
                            "\"12/Ann/Lab results/b.txt\"))"));
    QCOMPARE(treeOf(downloads_->path()),
             QStringList({"Lab results/a.pdf=pdf", "Notes/n.txt=" + QString(20 * 1024, 'n'),
                          "Scans (1)/sub/y.txt=why", "Scans (1)/x.png=png"}));
    QVERIFY(QFileInfo(downloads_->filePath("Scans (1)/empty")).isDir());
    QVERIFY(!page->isDownloading());
    QVERIFY(!page->progressCard()->isVisible());
    // What failed stays selected.
    QCOMPARE(page->selectedPaths(), QStringList({kRecord + "/Lab results"}));
    QVERIFY(page->selectionBar()->isVisible());
  }

  void foldersDownloadAllDoneOrNoFolderChosen_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("no folder chosen") << false;
  }
  void foldersDownloadAllDoneOrNoFolderChosen() {
    QFETCH(bool, choose);
    useDrive(StorageBackend::device);
    // With the device backend, ids are paths below fx_->root(), so the record is just "Ann".
    QDir().mkpath(fx_->root() + "/Ann/Scans/sub");
    QFile f(fx_->root() + "/Ann/Scans/sub/y.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("why");
    f.close();
    // Without a chosen folder pickedDirectory_ stays empty, and the channel answers Null.
    if (choose) pickedDirectory_ = downloads_->path();
    auto* page = openFolders(QStringLiteral("Ann"), QStringLiteral("Ann"));
    QCOMPARE(page->grid()->count(), 1);
    page->_toggleSelection(QStringLiteral("Ann/Scans"));
    test::await(page->_downloadSelected());
    // When no folder is chosen, nothing is written, nothing is told and the selection is kept as
    // it was.
    if (!choose) {
      QVERIFY(!test::shownSnack(*nav_));
      QVERIFY(treeOf(downloads_->path()).isEmpty());
      QCOMPARE(page->selectedPaths(), QStringList({"Ann/Scans"}));
      return;
    }
    // One folder still reads "items".
    QCOMPARE(takeSnack(*nav_), QStringLiteral("success: Downloaded 1 item successfully"));
    QCOMPARE(treeOf(downloads_->path()), QStringList({"Scans/sub/y.txt=why"}));
    // A fully successful run leaves selection mode.
    QVERIFY(!page->isSelectionMode());
  }

  // ---- Page 12 ---------------------------------------------------------------------

  void filesSearchAndEmptyStates() {
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    // A folder holding only ".keep" shows the no-files empty state, so ".keep" is not listed as a
    // file.
    fx_->storage.putObject(folder + "/.keep", {});
    auto* page = openFiles(folder, QStringLiteral("Scans"));
    QCOMPARE(page->titleText(), QStringLiteral("Scans"));
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyState()->title(), QStringLiteral("No Files Yet"));
    QCOMPARE(page->emptyState()->line(), QStringLiteral("Upload files to get started"));

    // 2048 bytes is shown below as "2.0 KB", one decimal over 1024-byte units.
    fx_->storage.putObject(folder + "/report.pdf", QByteArray(2048, 'r'));
    fx_->storage.putObject(folder + "/notes.txt", "n");
    relistFiles();
    QCOMPARE(page->contentState(), QStringLiteral("grid"));
    QVERIFY(!page->clearButton()->isVisible());
    // "PDF" matches report.pdf, so the search ignores case.
    page->setSearchText(QStringLiteral("PDF"));
    QCOMPARE(page->grid()->count(), 1);
    QTRY_VERIFY(page->cardAt(0));
    QCOMPARE(page->cardAt(0)->fields().item->name, QStringLiteral("report.pdf"));
    QCOMPARE(page->cardAt(0)->sizeText(), QStringLiteral("2.0 KB"));
    QVERIFY(page->clearButton()->isVisible());
    page->clearButton()->click();
    QCOMPARE(page->searchText(), QString());
    QCOMPARE(page->grid()->count(), 2);
    QVERIFY(!page->clearButton()->isVisible());
    // A search with no match shows its own empty state, different from the empty folder's.
    page->setSearchText(QStringLiteral("zzz"));
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyState()->title(), QStringLiteral("No Results Found"));
    QCOMPARE(page->emptyState()->line(), QStringLiteral("Try a different search term"));
  }

  void filesSelectionWithSearch() {
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    for (const char* name : {"report.pdf", "notes.txt", "scan.png"})
      fx_->storage.putObject(folder + "/" + name, "x");
    int previews = 0;
    // Counts previews opened; the plain widget it returns is what nav_->pop later closes.
    routes::setFilePreviewFactory([&previews](const routes::FilePreviewArgs&) {
      ++previews;
      return new QWidget;
    });
    auto* page = openFiles(folder, QStringLiteral("Scans"));
    QTRY_VERIFY(page->cardAt(2));
    BrowserSelectionBar* bar = page->selectionBar();
    // On this page the bar reads "Deselect" with everything selected, where page 11 reads
    // "Deselect All".
    page->_selectAll();
    QCOMPARE(bar->countText(), QStringLiteral("3 selected"));
    QVERIFY(bar->button(QStringLiteral("Deselect")));
    page->_clearSelection();

    // A tap in selection mode toggles and never opens the preview.
    page->_toggleSelection(folder + "/report.pdf");
    // Cards are in name order (notes.txt, report.pdf, scan.png), so card 0 is notes.txt.
    QCOMPARE(page->cardAt(0)->fields().item->name, QStringLiteral("notes.txt"));
    page->cardAt(0)->clickPart(CompactFileGridCard::kCardPart);
    QCOMPARE(previews, 0);
    // selectedPaths keeps the order the files were selected in, report.pdf before notes.txt, not
    // the order of the grid.
    QCOMPARE(page->selectedPaths(), QStringList({folder + "/report.pdf", folder + "/notes.txt"}));
    QVERIFY(bar->button(QStringLiteral("Select All")));
    // Only the two selected shown: "Deselect", which clears them all.
    page->setSearchText(QStringLiteral("o"));
    QCOMPARE(page->grid()->count(), 2);
    QVERIFY(bar->button(QStringLiteral("Deselect")));
    bar->button(QStringLiteral("Deselect"))->click();
    QVERIFY(page->selectedPaths().isEmpty());
    QVERIFY(!bar->isVisible());

    // Out of selection mode a tap opens the preview, and its close lists again.
    const int listings = fx_->storage.requestCount(test::StorageStandIn::kList);
    // With the search still "o", card 0 is notes.txt; the tap now opens its preview.
    page->cardAt(0)->clickPart(CompactFileGridCard::kCardPart);
    QTRY_COMPARE(previews, 1);
    // Closing the preview is what triggers the new listing checked next.
    nav_->pop();
    QTRY_VERIFY(fx_->storage.requestCount(test::StorageStandIn::kList) > listings);
  }

  void filesDeleteSelected_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("failingName");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("one")
        << QStringList({"b.txt"}) << ""
        << "Delete 1 File? | This will permanently delete 1 selected file. This action cannot "
           "be undone."
        << "success: 1 file deleted" << QStringList({"a.txt", "c.txt"});
    // b.txt's delete is scripted to fail; a.txt and c.txt go and b.txt remains.
    QTest::newRow("one failing of three")
        << QStringList({"a.txt", "b.txt", "c.txt"}) << "b.txt"
        << "Delete 3 Files? | This will permanently delete 3 selected files. This action cannot "
           "be undone."
        << "failure: Deleted 2 of 3 files. Failed: b.txt (Storage delete HTTP 503 for "
           "\"12/Ann/Scans/b.txt\")"
        << QStringList({"b.txt"});
  }
  void filesDeleteSelected() {
    QFETCH(QStringList, selected);
    QFETCH(QString, failingName);
    QFETCH(QString, dialog);
    QFETCH(QString, snack);
    QFETCH(QStringList, left);
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      fx_->storage.putObject(folder + "/" + name, "x");
    if (!failingName.isEmpty())
      fx_->storage.addFailure(
          scriptedFailure(test::StorageStandIn::kDelete, folder + "/" + failingName));
    auto* page = openFiles(folder, QStringLiteral("Scans"));
    for (const QString& name : selected) page->_toggleSelection(folder + "/" + name);

    // "Cancel" deletes nothing and tells nothing.
    QCoro::Task<void> cancelled = page->_showDeleteSelectedDialog();
    QCOMPARE(answerBrowserDialog(*nav_, false), dialog);
    test::await(std::move(cancelled));
    QCOMPARE(fx_->storage.objectNames().size(), 3);
    QVERIFY(!test::shownSnack(*nav_));

    QCoro::Task<void> run = page->_showDeleteSelectedDialog();
    answerBrowserDialog(*nav_, true);
    test::await(std::move(run));
    QCOMPARE(takeSnack(*nav_), snack);
    QStringList names;
    // Only the last path segment is compared, so `left` can be written as bare file names.
    for (const QString& name : fx_->storage.objectNames()) names << name.section('/', -1);
    QCOMPARE(names, left);
    // Only the file that failed stays selected; everything deleted leaves the selection.
    QStringList stillSelected;
    for (const QString& name : selected)
      if (name == failingName) stillSelected << folder + "/" + name;
    QCOMPARE(page->selectedPaths(), stillSelected);
    // QTRY because the new listing ends after the task has returned.
    QTRY_COMPARE(drive_->files()->size(), left.size());  // listed again
  }

  // Cloud, one save dialog per file: a.txt saved, b.txt failing, c.txt's
  // save cancelled (not downloaded, no failure), gone.txt no longer listed
  // (asked for as "Unknown").
  void filesDownloadSelectedCarriesOn() {
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    for (const char* name : {"a.txt", "b.txt", "c.txt", "gone.txt"})
      fx_->storage.putObject(folder + "/" + name, QByteArray(name));
    fx_->storage.addFailure(scriptedFailure(test::StorageStandIn::kDownload, folder + "/b.txt"));
    savePlan_.insert("a.txt", downloads_->filePath("a.txt"));
    savePlan_.insert("b.txt", downloads_->filePath("b.txt"));
    savePlan_.insert("c.txt", std::nullopt);
    // Planned but never asked for: askedNames_ below ends up holding only a.txt and c.txt. The
    // save dialog therefore comes only after a download succeeds, and both b.txt and gone.txt fail
    // before it.
    savePlan_.insert("Unknown", downloads_->filePath("Unknown"));
    auto* page = openFiles(folder, QStringLiteral("Scans"));
    for (const char* name : {"a.txt", "gone.txt", "b.txt", "c.txt"})
      page->_toggleSelection(folder + "/" + name);
    // gone.txt stays selected but is no longer in the page's listing, so it is reported under the
    // name "Unknown".
    fx_->storage.removeObject(folder + "/gone.txt");
    relistFiles();

    test::await(page->_downloadSelected());
    // c.txt's cancelled save counts toward the 4 but is neither downloaded nor failed; failures
    // are listed in selection order.
    QCOMPARE(takeSnack(*nav_),
             QStringLiteral("failure: Downloaded 1 of 4 files. Failed: Unknown (Storage download "
                            "HTTP 404 for \"12/Ann/Scans/gone.txt\"), b.txt (Storage download HTTP "
                            "503 for \"12/Ann/Scans/b.txt\")"));
    QCOMPARE(treeOf(downloads_->path()), QStringList({"a.txt=a.txt"}));
    QCOMPARE(askedNames_, QStringList({"a.txt", "c.txt"}));
    // Failed files stay selected, in selection order; the downloaded and the cancelled one leave
    // the selection.
    QCOMPARE(page->selectedPaths(), QStringList({folder + "/gone.txt", folder + "/b.txt"}));
    QVERIFY(!page->isDownloading());
    QCOMPARE(page->downloadingName(), QString());
  }

  void filesDownloadSelectedAllSaved() {
    useDrive(StorageBackend::device);
    QDir().mkpath(fx_->root() + "/Ann/Scans");
    QFile f(fx_->root() + "/Ann/Scans/a.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("device bytes");
    f.close();
    // Saved under a different name than the file's own, to show the planned path is used as given.
    savePlan_.insert("a.txt", downloads_->filePath("saved.txt"));
    auto* page = openFiles(QStringLiteral("Ann/Scans"), QStringLiteral("Scans"));
    page->_toggleSelection(QStringLiteral("Ann/Scans/a.txt"));
    test::await(page->_downloadSelected());
    QCOMPARE(takeSnack(*nav_), QStringLiteral("success: Downloaded 1 file successfully"));
    QCOMPARE(test::readFile(downloads_->filePath("saved.txt")), QByteArray("device bytes"));
    QCOMPARE(opened_, 0);  // the selection's files are not opened
    QVERIFY(!page->isSelectionMode());
  }

  void filesDeviceSingleDownload_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("snack");
    QTest::newRow("saved") << true << true << "success: File downloaded successfully";
    QTest::newRow("cancelled") << false << true << "";
    QTest::newRow("missing") << true << false
                             << "failure: Download failed: Exception: File not found";
  }
  void filesDeviceSingleDownload() {
    QFETCH(bool, save);
    QFETCH(bool, present);
    QFETCH(QString, snack);
    useDrive(StorageBackend::device);
    QDir().mkpath(fx_->root() + "/Ann/Scans");
    QFile f(fx_->root() + "/Ann/Scans/scan.bin");
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 300000 bytes, well above the small files elsewhere, goes through the single-file path with
    // its progress card.
    f.write(QByteArray(300000, 's'));
    f.close();
    if (save) savePlan_.insert("scan.bin", downloads_->filePath("scan.bin"));
    auto* page = openFiles(QStringLiteral("Ann/Scans"), QStringLiteral("Scans"));
    // The item is taken before the file is removed, so in the missing row the page downloads an
    // entry that is still listed.
    const StorageItemPtr item = drive_->files()->first();
    if (!present) QFile::remove(fx_->root() + "/Ann/Scans/scan.bin");
    test::await(page->_downloadSingleFile(item));
    QVERIFY(!page->isDownloading());
    QVERIFY(!page->progressCard()->isVisible());
    if (snack.isEmpty()) {
      QVERIFY(!test::shownSnack(*nav_));
      QVERIFY(treeOf(downloads_->path()).isEmpty());
      // A cancelled save opens nothing.
      QCOMPARE(opened_, 0);
      return;
    }
    QCOMPARE(takeSnack(*nav_), snack);
    if (present) {
      QCOMPARE(test::readFile(downloads_->filePath("scan.bin")), QByteArray(300000, 's'));
      // A single download opens the saved file once, unlike the multi-select download, which opens
      // none.
      QCOMPARE(opened_, 1);
    } else {
      QVERIFY(treeOf(downloads_->path()).isEmpty());
    }
  }

  void filesDeleteOneAsksTwice() {
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    fx_->storage.putObject(folder + "/a.txt", "x");
    auto* page = openFiles(folder, QStringLiteral("Scans"));
    const StorageItemPtr item = drive_->files()->first();

    // First round: the browser dialog is confirmed and the drive's confirmation is cancelled; the
    // file must survive and nothing is told.
    QCoro::Task<void> cancelled = page->_showDeleteDialog(item);
    QCOMPARE(answerBrowserDialog(*nav_, true),
             QStringLiteral("Delete File? | This will permanently delete a.txt. This action cannot "
                            "be undone."));
    QVERIFY(answerDriveConfirm(*nav_, false));
    test::await(std::move(cancelled));
    QVERIFY(fx_->storage.hasObject(folder + "/a.txt"));
    QVERIFY(!test::shownSnack(*nav_));

    QCoro::Task<void> run = page->_showDeleteDialog(item);
    answerBrowserDialog(*nav_, true);
    QVERIFY(answerDriveConfirm(*nav_, true));
    test::await(std::move(run));
    QCOMPARE(takeSnack(*nav_), QStringLiteral("success: File deleted successfully"));
    QVERIFY(!fx_->storage.hasObject(folder + "/a.txt"));
  }

  // An upload under a name the folder has never replaces the other file
  // unasked: Keep both stores the new one numbered beside it, Replace
  // replaces it, and the same bytes ask nothing and are not sent again.
  void filesUploadUnderATakenName_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::newRow("cloud") << StorageBackend::cloud;
    QTest::newRow("device") << StorageBackend::device;
  }
  void filesUploadUnderATakenName() {
    QFETCH(StorageBackend, backend);
    useDrive(backend);
    const QString folder = kRecord + QStringLiteral("/Lab results");
    const QString deviceFolder = fx_->root() + QLatin1Char('/') + folder;
    auto stored = [&](const QString& name) -> QByteArray {
      if (backend == StorageBackend::cloud)
        return fx_->storage.hasObject(folder + QLatin1Char('/') + name)
                   ? fx_->storage.objectBytes(folder + QLatin1Char('/') + name)
                   : QByteArray("<none>");
      QFile file(deviceFolder + QLatin1Char('/') + name);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    if (backend == StorageBackend::cloud) {
      fx_->storage.putObject(folder + QStringLiteral("/lab_report.pdf"), "EARLIER REPORT");
    } else {
      QDir().mkpath(deviceFolder);
      test::writeFile(deviceFolder + QStringLiteral("/lab_report.pdf"), "EARLIER REPORT");
    }
    auto* page = openFiles(folder, QStringLiteral("Lab results"));
    QTemporaryDir picked;
    const QString newer = picked.filePath(QStringLiteral("lab_report.pdf"));
    test::writeFile(newer, "A NEWER, LONGER REPORT");
    pickedFiles_ = {newer};
    // An upload counts as done once the queue is empty and no longer being processed.
    auto drained = [&] {
      return QTest::qWaitFor(
          [&] { return !drive_->isProcessingQueue() && drive_->uploadQueue().isEmpty(); });
    };
    // Answers the question shown now; gives its title and text.
    auto answer = [&](const char* button) -> QString {
      // The clash question is found by object name anywhere under the navigator, not only as the
      // top page.
      AppConfirmDialog* dialog = nullptr;
      if (!QTest::qWaitFor([&] {
            return (dialog = nav_->findChild<AppConfirmDialog*>(
                        QStringLiteral("UploadClashDialog"))) != nullptr;
          }))
        return QStringLiteral("<no question>");
      const QString words = dialog->titleText() + QStringLiteral(" / ") + dialog->messageText() +
                            QStringLiteral(" / ") + dialog->cancelButton()->text() +
                            QStringLiteral(", ") + dialog->confirmButton()->text();
      // The button is clicked by object name; in this test yesButton ends up keeping both and
      // noButton replaces.
      dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
      return words;
    };

    page->_uploadFiles();
    // The first clash offers "lab_report (2).pdf": numbering starts at 2.
    QCOMPARE(answer("yesButton"),
             QStringLiteral("lab_report.pdf is already in this folder / This folder already "
                            "holds a different file named lab_report.pdf. Replace it with the "
                            "file you chose, or keep both: the file you chose is then saved as "
                            "lab_report (2).pdf. / Replace, Keep both"));
    QVERIFY(drained());
    QCOMPARE(stored(QStringLiteral("lab_report.pdf")), QByteArray("EARLIER REPORT"));
    QCOMPARE(stored(QStringLiteral("lab_report (2).pdf")), QByteArray("A NEWER, LONGER REPORT"));
    // Keeping both leaves two files listed in the folder.
    QTRY_VERIFY(drive_->files() && drive_->files()->size() == 2);

    page->_uploadFiles();
    // With "(2)" taken the next offer is "(3)"; choosing noButton replaces lab_report.pdf and
    // "(3)" is never written.
    QVERIFY(answer("noButton")
                .endsWith(QStringLiteral("saved as lab_report (3).pdf. / Replace, Keep both")));
    QVERIFY(drained());
    QCOMPARE(stored(QStringLiteral("lab_report.pdf")), QByteArray("A NEWER, LONGER REPORT"));
    QCOMPARE(stored(QStringLiteral("lab_report (3).pdf")), QByteArray("<none>"));

    // The same bytes again: nothing asked, nothing sent.
    const int puts = fx_->putPaths.size();
    page->_uploadFiles();
    QTRY_COMPARE(test::snackText(*nav_),
                 QStringLiteral("lab_report.pdf is already in this folder"));
    QVERIFY(!nav_->findChild<AppConfirmDialog*>(QStringLiteral("UploadClashDialog")));
    QVERIFY(drive_->uploadQueue().isEmpty());
    QCOMPARE(fx_->putPaths.size(), puts);

    // A question dismissed leaves the file out, and says so.
    test::writeFile(newer, "A THIRD REPORT");
    page->_uploadFiles();
    QTRY_VERIFY(nav_->findChild<AppConfirmDialog*>(QStringLiteral("UploadClashDialog")));
    // Unlike the drive's dialogs, the clash question is closed by its barrier.
    QVERIFY(nav_->dismissTop());
    QTRY_COMPARE(test::snackText(*nav_), QStringLiteral("lab_report.pdf was not uploaded"));
    QCOMPARE(stored(QStringLiteral("lab_report.pdf")), QByteArray("A NEWER, LONGER REPORT"));
  }

  void filesBackAndRecorder() {
    useDrive(StorageBackend::cloud);
    const QString folder = kRecord + "/Scans";
    fx_->storage.putObject(folder + "/a.txt", "x");
    auto* page = openFiles(folder, QStringLiteral("Scans"));

    // A recorder closed without a recording lists nothing again; one that
    // completed does.
    routes::setAudioRecorderFactory([](const routes::AudioRecorderArgs& args) {
      // The screen shows the target folder it was handed, so the test can check which folder the
      // recorder got.
      auto* screen = new QLabel(args.targetFolder);
      screen->setObjectName(QStringLiteral("recorder"));
      return screen;
    });
    // A run closed without a recording must leave the listing count unchanged; a completed run
    // raises it.
    for (bool completed : {false, true}) {
      const int listings = fx_->storage.requestCount(test::StorageStandIn::kList);
      QCoro::Task<void> run = page->_recordAudio();
      auto* recorder = waitForTop<QLabel>(*nav_);
      QVERIFY(recorder);
      QCOMPARE(recorder->text(), folder);
      // A 460 x 600 dialog that a click beside it does not close.
      QCOMPARE(nav_->routeOf(recorder)->kind(), ui::Route::Kind::Dialog);
      QVERIFY(!nav_->routeOf(recorder)->isDismissible());
      QCOMPARE(recorder->size(), QSize(460, 600));
      // The value given to pop is the recorder's result: false for closed without recording, true
      // for completed.
      nav_->pop(completed);
      test::await(std::move(run));
      if (completed)
        QTRY_VERIFY(fx_->storage.requestCount(test::StorageStandIn::kList) > listings);
      else
        QCOMPARE(fx_->storage.requestCount(test::StorageStandIn::kList), listings);
    }

    // Back from page 12 goes to page 11 for the record given in openFiles' arguments.
    page->_goBack();
    QCOMPARE(drive_->page(), 11);
    QCOMPARE(drive_->fileId(), kRecord);
    QCOMPARE(drive_->fileName(), QStringLiteral("Ann"));
  }
};

QTEST_MAIN(BrowserPagesTest)
#include "test_browser_pages.moc"
