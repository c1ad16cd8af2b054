// The offline sub-folder page (13) and the offline folder files page (14)
// on a real folder tree: listing, search, selection, opening, the back rule,
// copies in and out, deletions through links, and thumbnails.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "controller/audio_processing_manager.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "controls/offline_widgets.h"
#include "services/storage/offline_thumbnails.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "view/home/offline/compact_offline_file_grid_card.h"
#include "view/home/offline/desktop_sub_folder_files_list.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"
#include "view/home/offline/task_indicator.h"
#include "view/home/tasks/files_tasks_panel.h"
#include "view/preview/file_preview.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// Creates the parent folders, then writes the bytes, "x" unless given. Passing {} leaves an empty
// file, as for the ".keep" markers.
void touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Saves a solid-colour image of the given size and format, so the thumbnail worker gets a file it
// can decode, unlike the text touch writes.
void writeImage(const QString& path, QSize size, const char* format) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x20, 0x80, 0xC0));
  QVERIFY(image.save(path, format));
}

// Gives the names in list order, so order checks compare whole lists.
QStringList names(const QList<FileItemPtr>& files) {
  QStringList out;
  for (const auto& f : files) out << f->name;
  return out;
}

QStringList folderNames(const QList<FolderItem>& folders) {
  QStringList out;
  for (const auto& f : folders) out << f.name;
  return out;
}

using test::snackText;
using test::toastText;

// Answers the confirmation dialog shown now; gives its title.
QString answerConfirm(ui::Navigator& nav, bool remove) {
  // Waits for the "deleteSelectionDialog" confirmation under the navigator, reads its title, and
  // clicks delete or cancel. It then waits until the dialog is gone, so the caller next sees the
  // page after the answer. If no dialog appears within qWaitFor's timeout, it returns "<no
  // dialog>", which fails the caller's title comparison.
  AppConfirmDialog* dialog = nullptr;
  if (!QTest::qWaitFor([&] {
        return (dialog = nav.findChild<AppConfirmDialog*>(
                    QStringLiteral("deleteSelectionDialog"))) != nullptr;
      }))
    return QStringLiteral("<no dialog>");
  const QString title = dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text();
  dialog
      ->findChild<QPushButton*>(remove ? QStringLiteral("confirmDelete")
                                       : QStringLiteral("confirmCancel"))
      ->click();
  (void)QTest::qWaitFor([&] {
    return nav.findChild<AppConfirmDialog*>(QStringLiteral("deleteSelectionDialog")) == nullptr;
  });
  return title;
}

// Sets or clears the immutable flag with chattr. It returns true only when the tool ran and exited
// with 0, so a missing tool or a refused change reads as false.
bool makeImmutable(const QString& path, bool on) {
  return QProcess::execute(QStringLiteral("chattr"), {on ? "+i" : "-i", path}) == 0;
}

}  // namespace

// Each test gets a fresh temporary folder, drive, task manager and navigator from init, deleted
// again in cleanup. pickedDirectory_ and pickedFiles_ are what the fake file-dialog channel
// answers with, so a test sets them before the page asks.
class OfflinePagesTest : public QObject {
  Q_OBJECT

  QTemporaryDir* dir_ = nullptr;
  DriveProvider* drive_ = nullptr;
  BackgroundTaskManager* tasks_ = nullptr;
  ui::Navigator* nav_ = nullptr;
  QString pickedDirectory_;
  QStringList pickedFiles_;

  // Absolute path of a relative name inside this test's temporary folder.
  QString path(const QString& relative) const { return dir_->filePath(relative); }

  // Builds the page from drive_'s offline folders, so folders a test sets on PageState::shared()
  // beforehand reach the page through drive_. The sub-folder page takes the record folder; the
  // files page takes the folder and the record folder. The page goes onto nav_, and deleting nav_
  // in cleanup is its only teardown here.
  template <class Page>
  Page* open() {
    // Opened with the arguments the page state holds.
    Page* page;
    if constexpr (std::is_same_v<Page, PatientsSubFolderListDesktop>)
      page =
          new Page(*drive_, *tasks_, page_args::OfflineSubFolders{drive_->offlinePatientFolder()});
    else
      page = new Page(
          *drive_, *tasks_,
          page_args::OfflineFolderFiles{drive_->offlineFolder(), drive_->offlinePatientFolder()});
    nav_->push(page);
    return page;
  }

 private slots:
  // Snack bars are kept for 60 s so snackText can still read them. The fake channel answers
  // getDirectoryPath with pickedDirectory_, or with Null when it is empty, which the pages treat
  // as a cancelled chooser. openFiles gets pickedFiles_, and any other method gets an empty value.
  void initTestCase() {
    test::isolateUserFiles();
    messages::snackBarDurationMs() = 60000;
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [this](const QString& method, const QCborValue&) -> QCborValue {
                        if (method == QLatin1String("getDirectoryPath"))
                          return pickedDirectory_.isEmpty() ? QCborValue(QCborValue::Null)
                                                            : QCborValue(pickedDirectory_);
                        if (method == QLatin1String("openFiles"))
                          return QCborArray::fromStringList(pickedFiles_);
                        return {};
                      });
  }

  void init() {
    dir_ = new QTemporaryDir;
    // PageState is shared by every test, so it is reset before each one to leave no folder from
    // the test before.
    PageState::shared().reset();
    drive_ = new DriveProvider;
    tasks_ = new BackgroundTaskManager;
    nav_ = new ui::Navigator;
    nav_->resize(1280, 800);
    nav_->show();
    pickedDirectory_.clear();
    pickedFiles_.clear();
  }

  // Objects are deleted in reverse order, so the navigator, holding pages that refer to *tasks_
  // and *drive_, goes first. The factories, gates and stores are global, so they are reset for the
  // next test.
  void cleanup() {
    delete nav_;
    delete tasks_;
    delete drive_;
    delete dir_;
    routes::setExcelViewerFactory({});
    routes::setFilePreviewFactory({});
    routes::setAudioRecorderFactory({});
    offline_thumbnails::setJobGate({});
    DesktopSubFolderFilesList::setListingGate({});
    AppStores::instance().reset();
  }

  // ---- Page 13 ------------------------------------------------------------------------

  void subfoldersOrderSearchAndCounts() {
    // The record holds three folders, one of them hidden (".cache"), and a loose file that is not
    // listed. Folders sort ignoring case, so ".cache" < "Notes" < "scans". The count for scans
    // includes its empty ".keep".
    touch(path("John/scans/a.jpg"));
    touch(path("John/scans/.keep"), {});
    touch(path("John/Notes/n.txt"));
    QDir().mkpath(path("John/.cache"));
    touch(path("John/loose.pdf"));
    PageState::shared().setOfflineRecordFolder(path("John"));
    auto* page = open<PatientsSubFolderListDesktop>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(folderNames(page->folders()), QStringList({".cache", "Notes", "scans"}));
    QCOMPARE(page->subtitleText(), QStringLiteral("3 subfolders in John"));
    QCOMPARE(page->folders().at(2).itemCount, 2);  // hidden entries count too
    QCOMPARE(page->folders().at(0).formattedDate(), QStringLiteral("Just now"));
    QCOMPARE(page->contentState(), QStringLiteral("grid"));

    // Search ignores case, and with no match the page switches to its empty state with the search
    // wording.
    page->setSearchText(QStringLiteral("SCA"));
    QCOMPARE(folderNames(page->_filteredFolders()), QStringList({"scans"}));
    page->setSearchText(QStringLiteral("zzz"));
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyTitle(), QStringLiteral("No subfolders found"));
    QCOMPARE(page->emptySubtitle(), QStringLiteral("Try a different search term"));
    QCOMPARE(page->subtitleText(), QStringLiteral("3 subfolders in John"));  // before the search

    // A tap opens the folder in page 14.
    page->setSearchText(QString());
    // Index 1 is "Notes" in the sorted list. The tap makes it the offline folder and moves the
    // drive to page 14.
    page->tapFolder(page->folders().at(1));
    QCOMPARE(drive_->offlineFolder(), path("John/Notes"));
    QCOMPARE(drive_->page(), 14);
  }

  // A record with files but no sub-folders forwards straight to page 14 on itself. A record
  // holding only ".keep" and ".meta.json" counts as empty, like a missing one: it shows the empty
  // state and the drive stays on page 1.
  void subfoldersForwardAndEmptyStates_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("forwards");
    QTest::newRow("files only") << QStringList({"a.pdf", ".keep"}) << true;
    QTest::newRow("the app's records only") << QStringList({".keep", ".meta.json"}) << false;
    // A doctor's file is theirs whatever its name: a leading dot hides nothing.
    QTest::newRow("a doctor's dot-file") << QStringList({".keep", ".report.ab12cd34.part"}) << true;
    QTest::newRow("missing folder") << QStringList() << false;
  }
  void subfoldersForwardAndEmptyStates() {
    QFETCH(QStringList, files);
    QFETCH(bool, forwards);
    for (const QString& f : files) touch(path("Rec/" + f));
    PageState::shared().setOfflineRecordFolder(path("Rec"));
    auto* page = open<PatientsSubFolderListDesktop>();
    if (forwards) {
      QTRY_COMPARE(drive_->page(), 14);
      QCOMPARE(drive_->offlineFolder(), path("Rec"));
      // The page that forwards stays in its loading state and shows no listing.
      QVERIFY(page->isLoading());
    } else {
      QTRY_COMPARE(page->contentState(), QStringLiteral("empty"));
      QCOMPARE(drive_->page(), 1);
      QCOMPARE(page->emptyTitle(), QStringLiteral("No subfolders found"));
      QCOMPARE(page->emptySubtitle(), QStringLiteral("Create a folder to get started"));
    }
  }

  // A card's download button acts on the whole selection with its folder;
  // the texts keep the plural.
  void subfoldersDownloadAndDelete() {
    // Four folders, a to d, each hold one file so each copy can be checked on disk.
    for (const char* n : {"a", "b", "c", "d"}) touch(path(QStringLiteral("Rec/%1/f.txt").arg(n)));
    QDir().mkpath(path("out"));
    PageState::shared().setOfflineRecordFolder(path("Rec"));
    auto* page = open<PatientsSubFolderListDesktop>();
    QTRY_VERIFY(!page->isLoading());
    const auto folders = page->folders();

    // Toggling a folder selects it and turns selection mode on. Cancelling the confirmation keeps
    // the selection as it was.
    page->_toggleSelection(folders[0]);
    QVERIFY(page->isSelectionMode());
    page->_deleteSelected();
    QCOMPARE(answerConfirm(*nav_, false), QStringLiteral("Delete 1 folder?"));
    QCOMPARE(page->selectedPaths(), QStringList({folders[0].path}));

    // With a and b selected, the download button on c queues a, b and c: three tasks and the
    // plural snack. Queuing clears the selection and ends selection mode, and each folder is
    // copied into the chosen folder under its own name.
    page->_toggleSelection(folders[1]);
    pickedDirectory_ = path("out");
    page->downloadFolder(folders[2]);
    QTRY_COMPARE(tasks_->tasks().size(), 3);
    QCOMPARE(snackText(*nav_), QStringLiteral("3 folders queued for download"));
    QVERIFY(page->selectedPaths().isEmpty());
    QVERIFY(!page->isSelectionMode());
    QTRY_COMPARE(tasks_->completedTasks().size(), 3);
    QVERIFY(QFileInfo::exists(path("out/c/f.txt")));

    // Cancelling the chooser keeps the card's folder selected, without the mode.
    pickedDirectory_.clear();
    // The chooser now answers Null, so no task is added and only d, the card's own folder, stays
    // selected.
    page->downloadFolder(folders[3]);
    QTRY_COMPARE(page->selectedPaths(), QStringList({folders[3].path}));
    QVERIFY(!page->isSelectionMode());
    QCOMPARE(tasks_->tasks().size(), 3);

    // Toggling a joins d, so the confirmation names 2 folders, and b and c remain afterwards.
    page->_toggleSelection(folders[0]);
    page->_deleteSelected();
    QCOMPARE(answerConfirm(*nav_, true), QStringLiteral("Delete 2 folders?"));
    QTRY_COMPARE(folderNames(page->folders()), QStringList({"b", "c"}));
  }

  // Deleting folders never reaches through a link into what it points to.
  void subfolderDeleteKeepsLinkTargets() {
    // "linked" inside visit and "shortcut" in the record both point at outside, and the
    // record-level link is listed as a folder beside visit. After both are deleted, visit is gone,
    // shortcut is no longer a link, and keep.txt still holds its bytes.
    touch(path("outside/keep.txt"), "precious");
    touch(path("Rec/visit/x.txt"));
    QVERIFY(QFile::link(path("outside"), path("Rec/visit/linked")));
    QVERIFY(QFile::link(path("outside"), path("Rec/shortcut")));
    PageState::shared().setOfflineRecordFolder(path("Rec"));
    auto* page = open<PatientsSubFolderListDesktop>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(folderNames(page->folders()), QStringList({"shortcut", "visit"}));
    page->_selectAll();
    page->_deleteSelected();
    QCOMPARE(answerConfirm(*nav_, true), QStringLiteral("Delete 2 folders?"));
    QTRY_VERIFY(page->folders().isEmpty() && !page->isLoading());
    QVERIFY(!QFileInfo::exists(path("Rec/visit")));
    QVERIFY(!QFileInfo(path("Rec/shortcut")).isSymLink());
    QFile kept(path("outside/keep.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious"));
  }

  // ---- Page 14 ------------------------------------------------------------------------

  // A voice note's files show as the audio store says they are stored in
  // the folder shown (named by its full path, or as a drive path below the
  // root the page lies in), as the online folder shows them; a store in
  // another folder lists nothing again.
  void voiceNoteFilesShowWhenStored_data() {
    // Two forms name one place: the folder's full path, and "12/Ann", the same folder as a drive
    // path below the temporary root.
    QTest::addColumn<QString>("storedIn");
    QTest::newRow("the folder's full path") << "<full>";
    QTest::newRow("a drive path") << "12/Ann";
  }
  void voiceNoteFilesShowWhenStored() {
    QFETCH(QString, storedIn);
    // The page finds its AudioProcessingManager through AppStores, so one is provided before the
    // page opens.
    AppStores::instance().provide<AudioProcessingManager>(
        [] { return new AudioProcessingManager; });
    const QString folder = path("12/Ann");
    touch(folder + "/voice_note_1.m4a");
    touch(folder + "/scan.pdf");
    PageState::shared().setOfflineFolder(folder);
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->countsText(), QStringLiteral("2 items \u2022 0 folders \u2022 2 files"));
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);
    AudioProcessingManager& audio = AppStores::instance().get<AudioProcessingManager>();
    touch(folder + "/voice_note_1.m4a.transcript.txt");
    touch(folder + "/voice_note_1.m4a.summary.md");
    // The first two emissions must not reload: one names another folder's full path, and
    // "12/Annex" shares the text "12/Ann" but is a different folder. The third names the folder
    // shown, and loads staying at 1 shows that only this one reloaded.
    emit audio.filesStored(path("12/Other"));
    emit audio.filesStored(QStringLiteral("12/Annex"));
    emit audio.filesStored(storedIn == QLatin1String("<full>") ? folder : storedIn);
    QTRY_COMPARE(page->countsText(), QStringLiteral("4 items \u2022 0 folders \u2022 4 files"));
    QCOMPARE(loads.count(), 1);
    QCOMPARE(page->contentState(), QStringLiteral("grid"));
    // The page leaves the navigator before the store it listens to is reset.
    nav_->popRoute(page);
    AppStores::instance().reset();
  }

  // Only the app's own records (".keep", ".meta.json") are left out: a
  // doctor's file is listed whatever its name. Folders first, then names in
  // lower case; the counts cover every entry.
  void filesListingTable() {
    // Eleven files are written; the two app records are left out, giving nine files plus two
    // folders. Folders come first, then files by lower-case name, so ".report…" leads because '.'
    // sorts before letters, and "Zeta.pdf" is last. "housekeeping.pdf" and "keepsake.jpg" show
    // that the filter matches whole names, not the text "keep".
    for (const char* n :
         {"notes.txt", "b.PNG", "a.jpg", ".meta.json", ".keep", "housekeeping.pdf", "keepsake.jpg",
          "Zeta.pdf", "alpha.pdf", "photo.png", ".report.ab12cd34.part"})
      touch(path(QStringLiteral("Case/%1").arg(n)));
    QDir().mkpath(path("Case/Scans"));
    QDir().mkpath(path("Case/zdir"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(
        names(page->files()),
        QStringList({"Scans", "zdir", ".report.ab12cd34.part", "a.jpg", "alpha.pdf", "b.PNG",
                     "housekeeping.pdf", "keepsake.jpg", "notes.txt", "photo.png", "Zeta.pdf"}));
    QCOMPARE(page->titleText(), QStringLiteral("Case"));
    QCOMPARE(page->countsText(), QStringLiteral("11 items \u2022 2 folders \u2022 9 files"));

    // Search ignores case, select-all takes only the entries the search shows, and the counts stay
    // those of the whole folder.
    page->setSearchText(QStringLiteral("PNG"));
    QCOMPARE(names(page->_filteredFiles()), QStringList({"b.PNG", "photo.png"}));
    page->_selectAll();
    QCOMPARE(page->selectedPaths(), QStringList({path("Case/b.PNG"), path("Case/photo.png")}));
    QCOMPARE(page->selectionBar()->countText(), QStringLiteral("2 selected"));
    QCOMPARE(page->countsText(), QStringLiteral("11 items \u2022 2 folders \u2022 9 files"));
    page->setSearchText(QStringLiteral("nothing"));
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptySubtitle(), QStringLiteral("Try a different search term"));
  }

  void filesEmptyAndMissing() {
    // With no folder set, the title is empty and the empty state gives the upload wording rather
    // than the search one.
    PageState::shared().setOfflineFolder(QString());
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->titleText(), QString());
    QCOMPARE(page->contentState(), QStringLiteral("empty"));
    QCOMPARE(page->emptyTitle(), QStringLiteral("No files found"));
    QCOMPARE(page->emptySubtitle(), QStringLiteral("Upload files to get started"));
  }

  void filesOpenRules() {
    // Opening goes by extension and ignores case: "Report.CSV" opens the Excel viewer, here with
    // no columns, and "Book.xlsx" opens the file preview. Each factory records what its screen was
    // given.
    touch(path("Case/Report.CSV"));
    touch(path("Case/Book.xlsx"));
    touch(path("Case/Scans/in.jpg"));
    PageState::shared().setOfflineFolder(path("Case"));
    QStringList opened;
    routes::setExcelViewerFactory([&](const routes::ExcelViewerArgs& args) -> QWidget* {
      opened << "excel:" + args.title + ":" + args.path + ":" +
                    QString::number(args.columns.size());
      return new QWidget;
    });
    routes::setFilePreviewFactory([&](const routes::FilePreviewArgs& args) -> QWidget* {
      opened << "preview:" + args.name + ":" + args.path;
      return new QWidget;
    });
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);

    const auto byName = [&](const QString& n) {
      for (const auto& f : page->files())
        if (f->name == n) return f;
      return FileItemPtr();
    };
    page->_openFile(byName("Report.CSV"));
    QCOMPARE(opened.last(), "excel:Report.CSV:" + path("Case/Report.CSV") + ":0");
    nav_->pop(QVariant(false));  // closing the pushed screen reloads, whatever its result
    QTRY_COMPARE(loads.count(), 1);
    page->_openFile(byName("Book.xlsx"));
    QCOMPARE(opened.last(), "preview:Book.xlsx:" + path("Case/Book.xlsx"));
    nav_->pop();
    QTRY_COMPARE(loads.count(), 2);

    // A sub-folder opens in place; selection and search stay.
    page->_toggleSelection(byName("Book.xlsx"));
    // "i" still matches in.jpg, so the sub-folder's one file shows under the kept search.
    page->setSearchText(QStringLiteral("i"));
    page->_openFile(byName("Scans"));
    QTRY_COMPARE(loads.count(), 3);
    QCOMPARE(page->titleText(), QStringLiteral("Scans"));
    QCOMPARE(drive_->offlineFolder(), path("Case/Scans"));
    QCOMPARE(page->selectedPaths(), QStringList({path("Case/Book.xlsx")}));
    QCOMPARE(page->searchQuery(), QStringLiteral("i"));
    QCOMPARE(names(page->files()), QStringList({"in.jpg"}));
  }

  // Without a factory put in its place, a file opens in the file preview,
  // by its full device path; closing it lists the folder again.
  void filesOpenInThePreview() {
    // No factory is set, so the real FilePreView opens. The DriveProvider provided to AppStores
    // here uses the device backend, and the preview's local file is the full device path.
    touch(path("Case/Book.xlsx"));
    AppStores::instance().provide<DriveProvider>([] {
      auto* drive = new DriveProvider;
      drive->setBackend(StorageBackend::device);
      return drive;
    });
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);
    page->_openFile(page->files().first());
    // Depth 2 is the files page with the preview above it.
    QTRY_COMPARE(nav_->depth(), 2);
    auto* preview = qobject_cast<FilePreView*>(nav_->top());
    QVERIFY(preview);
    QCOMPARE(preview->path(), path("Case/Book.xlsx"));
    QTRY_VERIFY(!preview->isLoading());
    QCOMPARE(preview->localFile().value_or(QString()), path("Case/Book.xlsx"));
    nav_->pop();
    QTRY_COMPARE(loads.count(), 1);
    AppStores::instance().reset();
  }

  // Back from page 14 goes to page 1 when the record holds files but no folder, since page 13
  // forwards such a record straight to page 14. With a sub-folder, with no record, or with a
  // missing one, it goes to page 13.
  void filesBackRule_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("page");
    QTest::newRow("files only") << "Rec" << QStringList({"a.pdf", ".keep"}) << 1;
    QTest::newRow("a sub-folder") << "Rec" << QStringList({"a.pdf", "sub/x.txt"}) << 13;
    QTest::newRow("no record folder") << "" << QStringList() << 13;
    QTest::newRow("missing folder") << "Gone" << QStringList() << 13;
  }
  void filesBackRule() {
    QFETCH(QString, record);
    QFETCH(QStringList, entries);
    QFETCH(int, page);
    for (const QString& e : entries) touch(path(record + "/" + e));
    // An empty record row leaves the record folder unset rather than pointing it at the temporary
    // root.
    PageState::shared().setOfflineRecordFolder(record.isEmpty() ? QString() : path(record));
    PageState::shared().setOfflineFolder(path(record));
    auto* files = open<DesktopSubFolderFilesList>();
    files->goBack();
    QCOMPARE(drive_->page(), page);
  }

  // A card's delete button acts on the selection and its own entry; a link
  // is removed itself and its target stays whole.
  void filesDeleteThroughLinks() {
    // "escape" sits inside sub and "linkdir" in the folder itself, both pointing at outside.
    // linkdir is listed as a file, after the real folder sub and the files a.txt and b.txt.
    touch(path("outside/precious.txt"), "precious");
    touch(path("Case/a.txt"));
    touch(path("Case/b.txt"));
    touch(path("Case/sub/inner.txt"));
    QVERIFY(QFile::link(path("outside"), path("Case/sub/escape")));
    QVERIFY(QFile::link(path("outside"), path("Case/linkdir")));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(names(page->files()), QStringList({"sub", "a.txt", "b.txt", "linkdir"}));
    QVERIFY(!page->files().last()->isDirectory);  // a link counts as a file

    const auto files = page->files();
    // sub and linkdir are selected, and the delete on a.txt's card adds its own entry, so the
    // confirmation names 3 items.
    page->_toggleSelection(files[0]);
    page->_toggleSelection(files[3]);
    // The card's own delete button on a third entry.
    page->grid()->refresh();
    auto* card = qobject_cast<CompactOfflineFileGridCard*>(page->grid()->cardAt(1));
    QVERIFY(card);
    QCOMPARE(card->fields().file->name, QStringLiteral("a.txt"));
    card->fields().onDelete();
    QCOMPARE(answerConfirm(*nav_, true), QStringLiteral("Delete 3 items?"));
    // Deleting sub removes the escape link inside it, linkdir goes as a link, and precious.txt is
    // read back whole afterwards.
    QTRY_COMPARE(names(page->files()), QStringList({"b.txt"}));
    QVERIFY(page->selectedPaths().isEmpty());
    QFile kept(path("outside/precious.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious"));
  }

  // A deletion that fails is told, never passed over as done.
  void filesDeleteFailureIsReported() {
    // An immutable file can't be deleted even by its owner. When chattr can't set the flag, the
    // test is skipped.
    touch(path("Case/locked.txt"));
    touch(path("Case/free.txt"));
    if (!makeImmutable(path("Case/locked.txt"), true)) QSKIP("chattr is not available here");
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    page->_selectAll();
    page->_deleteSelected();
    QCOMPARE(answerConfirm(*nav_, true), QStringLiteral("Delete 2 items?"));
    // One of the two deletions fails: a toast reports it, free.txt is still deleted, and
    // locked.txt stays listed.
    QTRY_VERIFY(toastText(*nav_).startsWith(QStringLiteral("Delete failed: ")));
    QTRY_COMPARE(names(page->files()), QStringList({"locked.txt"}));
    // The flag is cleared so the temporary folder can be removed in cleanup.
    makeImmutable(path("Case/locked.txt"), false);
  }

  void filesCopiesInAndOut() {
    touch(path("picked/one.pdf"));
    touch(path("picked/two.pdf"));
    touch(path("picked/three.pdf"));
    touch(path("Case/mine.txt"));
    QDir().mkpath(path("out"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());

    pickedFiles_ = {path("picked/one.pdf"), path("picked/two.pdf"), path("picked/three.pdf")};
    // Three picked files make three upload tasks and one plural snack. Once they finish, the list
    // reloads to 4 entries and the task indicator hides.
    page->_uploadFiles();
    QTRY_COMPARE(tasks_->tasks().size(), 3);
    QCOMPARE(snackText(*nav_), QStringLiteral("3 files queued for upload"));
    QTRY_COMPARE(tasks_->completedTasks().size(), 3);
    QVERIFY(QFileInfo::exists(path("Case/two.pdf")));
    QTRY_COMPARE(page->files().size(), 4);
    QVERIFY(page->taskIndicator()->isHidden());

    // mine.txt sorts before one.pdf, three.pdf and two.pdf, so it is the first entry.
    page->_toggleSelection(page->files().first());  // mine.txt
    pickedDirectory_ = path("out");
    page->_downloadSelected();
    // The count is 4 because the three finished uploads stay in the list. The single file gets the
    // singular snack, and queuing ends selection mode.
    QTRY_COMPARE(tasks_->tasks().size(), 4);
    QCOMPARE(snackText(*nav_), QStringLiteral("1 file queued for download"));
    QTRY_VERIFY(QFileInfo::exists(path("out/mine.txt")));
    QVERIFY(!page->isSelectionMode());
  }

  // An upload under a name the folder has asks: Keep both copies the new
  // file in numbered, Replace replaces the old one; the same bytes ask
  // nothing and are not copied.
  void filesUploadUnderATakenName() {
    // The same name with different bytes raises the question. yesButton means Keep both: the pick
    // is saved as "lab_report (2).pdf" and the earlier file stays.
    touch(path("Case/lab_report.pdf"), "EARLIER REPORT");
    touch(path("picked/lab_report.pdf"), "A NEWER, LONGER REPORT");
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    pickedFiles_ = {path("picked/lab_report.pdf")};
    auto read = [this](const char* relative) {
      QFile file(path(QString::fromLatin1(relative)));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    // Waits for the "UploadClashDialog", joins its title and message with " / ", and clicks the
    // named button. It returns "<no question>" if no dialog came.
    auto answer = [this](const char* button) -> QString {
      AppConfirmDialog* dialog = nullptr;
      if (!QTest::qWaitFor([&] {
            return (dialog = nav_->findChild<AppConfirmDialog*>(
                        QStringLiteral("UploadClashDialog"))) != nullptr;
          }))
        return QStringLiteral("<no question>");
      const QString words = dialog->titleText() + QStringLiteral(" / ") + dialog->messageText();
      dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
      return words;
    };

    page->_uploadFiles();
    QCOMPARE(answer("yesButton"),
             QStringLiteral("lab_report.pdf is already in this folder / This folder already "
                            "holds a different file named lab_report.pdf. Replace it with the "
                            "file you chose, or keep both: the file you chose is then saved as "
                            "lab_report (2).pdf."));
    QTRY_COMPARE(tasks_->completedTasks().size(), 1);
    QCOMPARE(read("Case/lab_report.pdf"), QByteArray("EARLIER REPORT"));
    QCOMPARE(read("Case/lab_report (2).pdf"), QByteArray("A NEWER, LONGER REPORT"));

    // The next free number is now (3), since (2) is taken. noButton replaces instead, so
    // Case/lab_report.pdf takes the newer bytes and no (3) is made.
    page->_uploadFiles();
    QVERIFY(answer("noButton").endsWith(QStringLiteral("saved as lab_report (3).pdf.")));
    QTRY_COMPARE(tasks_->completedTasks().size(), 2);
    QCOMPARE(read("Case/lab_report.pdf"), QByteArray("A NEWER, LONGER REPORT"));
    QCOMPARE(read("Case/lab_report (3).pdf"), QByteArray("<none>"));

    // Case now holds the same bytes as the pick, so only the snack shows, with no dialog and no
    // new task.
    page->_uploadFiles();
    QTRY_COMPARE(snackText(*nav_), QStringLiteral("lab_report.pdf is already in this folder"));
    QVERIFY(!nav_->findChild<AppConfirmDialog*>(QStringLiteral("UploadClashDialog")));
    QCOMPARE(tasks_->tasks().size(), 2);
  }

  void filesRecording() {
    PageState::shared().setOfflineFolder(path("Case"));
    QDir().mkpath(path("Case"));
    QString target;
    // The recorder factory keeps the folder the recording is meant for and gives a blank widget as
    // the screen.
    routes::setAudioRecorderFactory([&](const routes::AudioRecorderArgs& args) -> QWidget* {
      target = args.targetFolder;
      return new QWidget;
    });
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);
    QCoro::Task<void> recording = page->_recordAudio();
    QCOMPARE(target, path("Case"));
    // Popped with no result, the recording finishes without reloading the list; popped with true,
    // it reloads once.
    nav_->pop();  // left with the back arrow
    QTRY_VERIFY(recording.isReady());
    QCOMPARE(loads.count(), 0);
    page->_recordAudio();
    nav_->pop(QVariant(true));
    QTRY_COMPARE(loads.count(), 1);
  }

  // One thumbnail per image at the drawn size; none for a broken image; an
  // image replaced on disk keeps its first thumbnail while the page lives.
  void filesThumbnails() {
    // Two decodable images, one file that only has a jpg name, and a text file.
    writeImage(path("Case/wide.png"), QSize(800, 200), "PNG");
    writeImage(path("Case/photo.jpg"), QSize(1600, 1200), "JPEG");
    touch(path("Case/broken.jpg"), "not an image");
    touch(path("Case/notes.txt"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    // Only decodable images get a cache entry, keyed by full path. The 1600 x 1200 photo comes
    // back as a JPEG at exactly thumbnailSize, whatever its source shape.
    QTRY_COMPARE(page->thumbnailCache().size(), 2);
    QVERIFY(page->thumbnailCache().contains(path("Case/wide.png")));
    QVERIFY(!page->thumbnailCache().contains(path("Case/broken.jpg")));
    const QImage thumb =
        QImage::fromData(page->thumbnailCache().value(path("Case/photo.jpg")), "JPEG");
    QCOMPARE(thumb.size(), page->thumbnailSize());
    const QByteArray first = page->thumbnailCache().value(path("Case/wide.png"));

    // wide.png is replaced with a 100 x 100 image before the reload. The cache still holds its
    // first bytes, and jobsRun grows by one: the broken image, which has no cache entry, is tried
    // again.
    writeImage(path("Case/wide.png"), QSize(100, 100), "PNG");
    const int jobs = offline_thumbnails::jobsRun();
    QSignalSpy loads(page, &DesktopSubFolderFilesList::filesLoaded);
    page->_loadFiles();
    QTRY_COMPARE(loads.count(), 1);
    QCOMPARE(page->files().last()->name, QStringLiteral("wide.png"));
    // wide.png is the walk's last entry: with its thumbnail set the walk is over.
    QTRY_VERIFY(page->files().last()->thumbnail.has_value());
    QCOMPARE(page->thumbnailCache().value(path("Case/wide.png")), first);
    QCOMPARE(offline_thumbnails::jobsRun(), jobs + 1);  // only the broken one is tried again
  }

  // A thumbnail that arrives after the page closed is dropped.
  void thumbnailsAfterCloseAreDropped() {
    // The gate holds every thumbnail job until the page is gone. The semaphore starts at 0, so the
    // first job blocks in acquire. Each job releases again after acquiring, so a single release
    // lets every later job through.
    writeImage(path("Case/a.png"), QSize(300, 300), "PNG");
    PageState::shared().setOfflineFolder(path("Case"));
    QSemaphore release;  // a latch: gated workers wait on it, not on a timer
    std::atomic<bool> entered{false};
    offline_thumbnails::setJobGate([&](const QString&) {
      entered = true;
      release.acquire();  // and pass the latch on to any later job
      release.release();
    });
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(entered.load());
    const int before = offline_thumbnails::jobsRun();
    QPointer<DesktopSubFolderFilesList> watch(page);
    // Replacing the page lets it be destroyed while its job is still held, and the QPointer turns
    // null once it is.
    nav_->pushReplacement(new QWidget);  // the page area shows another page
    QTRY_VERIFY(watch.isNull());
    release.release();
    // The worker takes one job at a time and reports in order: once a later
    // job has reported back, the late result has been delivered too.
    QFutureWatcher<std::optional<QByteArray>> later;
    QSignalSpy done(&later, &QFutureWatcherBase::finished);
    later.setFuture(offline_thumbnails::generate(path("Case/a.png"), QSize(10, 10)));
    QVERIFY(done.wait());
    // before + 2 counts the held job and the fresh 10 x 10 one.
    QCOMPARE(offline_thumbnails::jobsRun(), before + 2);
  }

  // A card's own delete or download button that the user cancels leaves no
  // selection behind: the next card action acts on its own entry alone.
  void cancelledCardActionsLeaveNothingSelected_data() {
    // The card's own action on a.txt, which nothing selected, takes a.txt into the selection for
    // that action only.
    QTest::addColumn<bool>("viaDownload");
    QTest::newRow("delete cancelled") << false;
    QTest::newRow("download chooser cancelled") << true;
  }
  void cancelledCardActionsLeaveNothingSelected() {
    QFETCH(bool, viaDownload);
    touch(path("Case/a.txt"));
    touch(path("Case/b.txt"));
    touch(path("Case/c.txt"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    // Refreshes the grid, then finds the card by the entry's index in files(). It gives null if
    // the name isn't listed.
    auto cardFor = [&](const QString& name) {
      page->grid()->refresh();
      for (int i = 0; i < page->files().size(); ++i)
        if (page->files()[i]->name == name)
          return qobject_cast<CompactOfflineFileGridCard*>(page->grid()->cardAt(i));
      return static_cast<CompactOfflineFileGridCard*>(nullptr);
    };
    if (viaDownload) {
      pickedDirectory_.clear();  // the chooser is cancelled
      cardFor("a.txt")->fields().onDownload();
      QTRY_VERIFY(page->selectedPaths().isEmpty());
    } else {
      cardFor("a.txt")->fields().onDelete();
      QCOMPARE(answerConfirm(*nav_, false), QStringLiteral("Delete 1 item?"));
      QTRY_VERIFY(page->selectedPaths().isEmpty());
    }
    QVERIFY(!page->isSelectionMode());
    QVERIFY(!cardFor("a.txt")->fields().isSelected);

    // In selection mode the cancelled card's entry leaves, the chosen stay.
    page->_toggleSelection(page->files()[2]);  // c.txt
    cardFor("a.txt")->fields().onDelete();
    // a.txt's card entry joins the chosen c.txt, so the confirmation names 2 items.
    QCOMPARE(answerConfirm(*nav_, false), QStringLiteral("Delete 2 items?"));
    QTRY_COMPARE(page->selectedPaths(), QStringList({path("Case/c.txt")}));
    page->_clearSelection();

    // With nothing selected, b.txt's delete names only itself and removes it.
    cardFor("b.txt")->fields().onDelete();
    QCOMPARE(answerConfirm(*nav_, true), QStringLiteral("Delete 1 item?"));
    QTRY_COMPARE(names(page->files()), QStringList({"a.txt", "c.txt"}));
  }

  // Files copied into the folder shown appear when their copy completes.
  void copiesIntoTheFolderShownAppear() {
    touch(path("picked/one.pdf"));
    touch(path("Case/mine.txt"));
    touch(path("Rec/visit/x.txt"));
    touch(path("elsewhere/new/y.txt"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    // The upload targets the folder shown, and the list gains one.pdf when the copy completes,
    // without the test asking for a reload.
    tasks_->addUploadTasks(path("Case"), {path("picked/one.pdf")});
    QTRY_COMPARE(names(page->files()), QStringList({"mine.txt", "one.pdf"}));

    // The sub-folder page likewise for a folder copied into the record.
    PageState::shared().setOfflineRecordFolder(path("Rec"));
    // The sub-folder page opens above the files page, which stays on the navigator.
    auto* folders = open<PatientsSubFolderListDesktop>();
    QTRY_VERIFY(!folders->isLoading());
    // A folder downloaded into the record appears among the sub-folders, sorted before visit.
    tasks_->addDownloadTasks(path("Rec"), {path("elsewhere/new")});
    QTRY_COMPARE(folderNames(folders->folders()), QStringList({"new", "visit"}));
  }

  // A listing that ends after the page moved to another folder is dropped.
  void lateListingOfAnotherFolderIsDropped() {
    // The listing gate holds only Case's listing, so the first listing stalls while the move to
    // Scans lists at once.
    touch(path("Case/a.txt"));
    touch(path("Case/Scans/in.jpg"));
    PageState::shared().setOfflineFolder(path("Case"));
    QSemaphore release;  // a latch: gated workers wait on it, not on a timer
    std::atomic<bool> held{false};
    const QString slow = path("Case");
    DesktopSubFolderFilesList::setListingGate([&](const QString& folder) {
      if (folder != slow) return;
      held = true;
      release.acquire();  // and pass the latch on to any later job
      release.release();
    });
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(held.load());
    QSignalSpy dropped(page, &DesktopSubFolderFilesList::listingDropped);
    // The FileItem is built by hand because files() is still empty while Case's listing is held.
    page->_openFile(std::make_shared<FileItem>(path("Case/Scans"), QStringLiteral("Scans"), true, 0,
                                               QDateTime::currentDateTime()));
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(names(page->files()), QStringList({"in.jpg"}));
    // Releasing lets Case's listing end late. It is dropped once, and the title, files and loading
    // state stay those of Scans.
    release.release();
    QTRY_COMPARE(dropped.count(), 1);
    QCOMPARE(names(page->files()), QStringList({"in.jpg"}));
    QCOMPARE(page->titleText(), QStringLiteral("Scans"));
    QVERIFY(!page->isLoading());
  }

  // A copy that fails keeps the task indicator up, in red, until the failed
  // tasks are cleared; the panel opens from it.
  void failedCopiesKeepTheIndicator() {
    QDir().mkpath(path("Case"));
    PageState::shared().setOfflineFolder(path("Case"));
    auto* page = open<DesktopSubFolderFilesList>();
    QTRY_VERIFY(!page->isLoading());
    // An upload of a file that doesn't exist fails, leaving one failed task.
    tasks_->addUploadTasks(path("Case"), {path("missing.pdf")});
    QTRY_COMPARE(tasks_->failedTasks().size(), 1);
    TaskIndicator* indicator = page->taskIndicator();
    QVERIFY(indicator->isVisibleTo(page));
    QCOMPARE(indicator->text(), QStringLiteral("1 failed"));
    QVERIFY(indicator->showsFailure());
    // Clicking the indicator opens the FilesTasksPanel on the navigator, and pop closes it again.
    indicator->click();
    QTRY_VERIFY(nav_->findChild<FilesTasksPanel*>());
    nav_->pop();
    // clearCompleted takes the failed task away too, and the indicator hides.
    tasks_->clearCompleted();
    QVERIFY(!indicator->isVisibleTo(page));

    // On the sub-folder page too.
    QDir().mkpath(path("Rec/visit"));
    PageState::shared().setOfflineRecordFolder(path("Rec"));
    auto* folders = open<PatientsSubFolderListDesktop>();
    QTRY_VERIFY(!folders->isLoading());
    // A failed download shows on the sub-folder page's indicator as well, though it targets a
    // folder other than the record.
    tasks_->addDownloadTasks(path("out"), {path("gone")});
    QTRY_COMPARE(folders->taskIndicator()->text(), QStringLiteral("1 failed"));
    QVERIFY(folders->taskIndicator()->isVisibleTo(folders));
  }
};

QTEST_MAIN(OfflinePagesTest)
#include "test_offline_pages.moc"
