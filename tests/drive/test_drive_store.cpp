// The drive store's state: page state, storage mode, metadata cache,
// storage figures, listings and the copy of the cloud tree.
#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>

#include "drive/drive_fixture.h"
#include "services/platform/cloud_auth.h"
#include "services/storage/device_tree.h"
#include "support/killed_copy.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "utils/log.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"
#include "view/home/home/delete_patients.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"

using namespace vexo;

namespace {

// Gives the failure text of the awaited operation; an empty string means it succeeded, as the
// record-folder move row checks.
const auto failureOf = test::failureText;

// No step is checked here; a failed write shows up in the later comparisons.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

// Returns empty when the file cannot be opened, so a missing file compares unequal to any
// non-empty content.
QByteArray readFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Not sorted: comparisons with it depend on the listing's own order, which the newest-first test
// relies on.
QStringList names(const std::optional<StorageItemList>& files) {
  QStringList list;
  if (files)
    for (const StorageItemPtr& item : *files) list.append(item->name);
  return list;
}

// Lists folders along with files, hidden ones included, relative to dir and sorted, so tests also
// see empty folders and markers.
QStringList entries(const QString& dir) {
  QStringList list;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) list.append(QDir(dir).relativeFilePath(it.next()));
  list.sort();
  return list;
}

// 2^30 bytes; the storage figures print used space in these units with two decimals.
constexpr qint64 kGiB = 1073741824;

}  // namespace

// Lets the backend be a column of the data-driven tests.
Q_DECLARE_METATYPE(StorageBackend)

class DriveStoreTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;

 private slots:
  // Only the fixture is made here; each test builds the drive it needs, some without the fixture.
  void init() { fx = std::make_unique<test::DriveFixture>(); }
  // The drive goes before the fixture that may have made it.
  void cleanup() {
    drive.reset();
    fx.reset();
  }

  void pageState() {
    drive = std::make_unique<DriveProvider>();
    test::LogCapture log;
    int notified = 0;
    // The page state outlives the test: the drive ends the connection.
    connect(&PageState::shared(), &PageState::changed, drive.get(), [&notified] { ++notified; });
    // The page starts at 1. Moving to the same page twice leaves the previous page at 1; a move to
    // a new page makes the current page the previous one.
    QCOMPARE(drive->page(), 1);
    drive->updatePage(2);
    QCOMPARE(drive->previousPage(), 1);
    drive->updatePage(2);
    QCOMPARE(drive->previousPage(), 1);
    drive->updatePage(4);
    QCOMPARE(drive->previousPage(), 2);
    drive->updatePage(12, QStringLiteral("12/Ann/Scans"), QStringLiteral("Scans"));
    QVERIFY(log.contains(QStringLiteral("Current Page: 12 || Id: 12/Ann/Scans || Name: Scans")));
    drive->updatePage(5);
    // A move without an id and a name clears both.
    QCOMPARE(drive->fileId(), QString());
    QCOMPARE(drive->fileName(), QString());
    drive->updateFolderFiles(QStringLiteral("12/Ann"), QStringLiteral("Ann"));
    QCOMPARE(drive->folderId(), QStringLiteral("12/Ann"));
    QVERIFY(log.contains(QStringLiteral("Folder Id: 12/Ann || Folder Name: Ann")));
    // Six notices for five page updates and one folder update: each call notifies once, the
    // repeated page 2 included.
    QCOMPARE(notified, 6);
  }

  // Each move sets the page and its arguments together and notifies once
  // (the page state, a store of its own: the drive is not told); the
  // arguments read back typed.
  void pageMovesCarryTypedArguments() {
    drive = std::make_unique<DriveProvider>();
    PageState& state = PageState::shared();
    int pageNotices = 0;
    int driveNotices = 0;
    connect(&state, &PageState::changed, drive.get(), [&] { ++pageNotices; });
    connect(drive.get(), &DriveProvider::changed, this, [&] { ++driveNotices; });
    // Checks that exactly one page-state notice and no drive notice arrived since the last check.
    // It logs both counts when they differ, then clears both counters.
    const auto once = [&](const char* what) {
      const bool ok = pageNotices == 1 && driveNotices == 0;
      if (!ok) qWarning() << what << pageNotices << driveNotices;
      pageNotices = driveNotices = 0;
      return ok;
    };
    QVERIFY(std::holds_alternative<std::monostate>(state.arguments()));

    state.open(page_args::RecordFolders{"12/Ann", "Ann"});
    QVERIFY(once("record folders"));
    // Opening a record's folders sets page 11, and the drive reads the record's id from the page
    // state.
    QCOMPARE(drive->page(), 11);
    QCOMPARE(drive->folderId(), QStringLiteral("12/Ann"));  // the record stays held
    const PageArguments args = state.arguments();
    const auto* record = std::get_if<page_args::RecordFolders>(&args);
    QVERIFY(record);
    QCOMPARE(record->name, QStringLiteral("Ann"));

    state.open(page_args::OfflineSubFolders{"/sync/Ann"});
    QVERIFY(once("offline sub-folders"));
    QCOMPARE(state.page(), MainPage::offlineSubFolders);
    // The previous page is the record folders' page.
    QCOMPARE(state.previousNumber(), 11);
    QCOMPARE(drive->offlinePatientFolder(), QStringLiteral("/sync/Ann"));

    state.open(page_args::OfflineFolderFiles{"/sync/Ann/Scans", "/sync/Ann"});
    QVERIFY(once("offline files"));
    // std::get throws if the arguments hold another type, so this line also checks the type.
    const auto files = std::get<page_args::OfflineFolderFiles>(state.arguments());
    QCOMPARE(files.folder, QStringLiteral("/sync/Ann/Scans"));
    QCOMPARE(files.recordFolder, QStringLiteral("/sync/Ann"));

    // The category chosen is the catalogue's: the page state is not told.
    CategoryData category;
    category.id = 3;
    // Setting the category notifies neither the page state nor the drive.
    drive->updateCategoryData(category);
    QCOMPARE(pageNotices + driveNotices, 0);
    QCOMPARE(drive->selectedCategory()->id, std::optional<qint64>(3));
    // The category page takes no arguments, so the state holds monostate.
    state.open(MainPage::categoryFields);
    QVERIFY(once("category fields"));
    QVERIFY(std::holds_alternative<std::monostate>(state.arguments()));

    state.open(MainPage::settings);
    QVERIFY(once("settings"));
    QCOMPARE(drive->page(), 6);
    QVERIFY(std::holds_alternative<std::monostate>(state.arguments()));

    // A step inside a page is quiet; the end of the session forgets it all,
    // quietly.
    PageState::shared().setOfflineFolder(QStringLiteral("/sync/Ann/Other"));
    state.reset();
    drive->resetSessionState();
    QCOMPARE(pageNotices + driveNotices, 0);
    // A reset returns to page 1, with previous page 1 and no offline folder.
    QCOMPARE(state.number(), 1);
    QCOMPARE(state.previousNumber(), 1);
    QCOMPARE(state.offlineFolder(), QString());
  }

  void storageModes() {
    drive = std::make_unique<DriveProvider>();
    SharedPreferences& prefs = SharedPreferences::instance();
    // The sync folder that the device backend is to use.
    prefs.setString(QStringLiteral("cloud_sync_path"), fx->root());
    test::await(drive->changeSwitch(true));
    QVERIFY(drive->isOffline() && drive->backend() == StorageBackend::device);
    QCOMPARE(drive->deviceRootPath(), fx->root());
    QCOMPARE(prefs.getBool(QStringLiteral("desktop_offline_mode")), std::optional<bool>(true));
    // The total prints without decimals, unlike the used figures.
    QCOMPARE(drive->totalStorageText(), QStringLiteral("15"));

    // Online: the sync folder no longer serves, even though it exists.
    test::await(drive->changeSwitch(false));
    QVERIFY(!drive->isOffline() && drive->backend() == StorageBackend::cloud);
    // Online there is no sync root, even though the folder named in the settings exists.
    QVERIFY(!drive->syncRoot());
    QCOMPARE(prefs.getBool(QStringLiteral("desktop_offline_mode")), std::optional<bool>(false));

    // Offline with a sync folder that is gone: the app's own folder serves,
    // made by the storage refresh.
    prefs.setString(QStringLiteral("cloud_sync_path"),
                    fx->scratch.filePath(QStringLiteral("deleted")));
    prefs.setBool(QStringLiteral("desktop_offline_mode"), true);
    // A new provider reads the stored mode from the settings.
    auto restored = std::make_unique<DriveProvider>();
    test::await(restored->hydrateDesktopMode());
    QVERIFY(restored->isOffline() && restored->backend() == StorageBackend::device);
    QVERIFY(!restored->syncRoot());
    QVERIFY(restored->deviceRoot());
    // With the sync folder gone, the device root falls back to a folder ending in /vexo/12, and
    // deviceRootPath reports the same path.
    QVERIFY(restored->deviceRoot()->endsWith(QStringLiteral("/vexo/12")));
    QCOMPARE(restored->deviceRootPath(), *restored->deviceRoot());
  }

  // A switch of the backend while a drive folder is shown: the page opens
  // again on the new backend when the folder is there, its record's folders
  // when only the record is, else home; an offline page goes home online.
  // Nothing is made on the device by looking.
  void switchFollowsTheShownFolder_data() {
    QTest::addColumn<QString>("shown");        // "record", "folder", "offline"
    QTest::addColumn<bool>("offline");         // the switch's new value
    QTest::addColumn<QStringList>("present");  // folders on the new backend
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("fileId");
    const QStringList none;
    const QStringList record = {"12/Ann/.keep"};
    const QStringList both = {"12/Ann/.keep", "12/Ann/Scans/.keep"};
    // Page 1 is home, 11 a record's folders and 12 a folder's files; fileId is what the page then
    // shows.
    QTest::newRow("record, not on the device") << "record" << true << none << 1 << "";
    QTest::newRow("record, on the device") << "record" << true << record << 11 << "12/Ann";
    QTest::newRow("record, not in the cloud") << "record" << false << none << 1 << "";
    QTest::newRow("record, in the cloud") << "record" << false << record << 11 << "12/Ann";
    QTest::newRow("folder, on the device") << "folder" << true << both << 12 << "12/Ann/Scans";
    QTest::newRow("folder gone, record there") << "folder" << true << record << 11 << "12/Ann";
    QTest::newRow("folder, nothing there") << "folder" << false << none << 1 << "";
    QTest::newRow("offline page, going online") << "offline" << false << both << 1 << "";
  }
  void switchFollowsTheShownFolder() {
    QFETCH(QString, shown);
    QFETCH(bool, offline);
    QFETCH(QStringList, present);
    QFETCH(int, page);
    QFETCH(QString, fileId);
    SharedPreferences::instance().setString(QStringLiteral("cloud_sync_path"), fx->root());
    drive = std::make_unique<DriveProvider>();
    // To test going online, the drive first goes offline, so that the switch is a real change.
    if (!offline) test::await(drive->changeSwitch(true));
    // The listed paths exist on the backend being switched to, as marker files under the device
    // root or as cloud objects.
    for (const QString& path : present) {
      if (offline)
        writeFile(fx->root() + QLatin1Char('/') + path, QByteArray());
      else
        fx->storage.putObject(path, QByteArray());
    }
    PageState& state = PageState::shared();
    if (shown == QLatin1String("offline")) {
      // The offline page shows a folder under the sync root, not a drive id.
      state.open(page_args::OfflineFolderFiles{fx->root() + QStringLiteral("/Ann/Scans"),
                                               fx->root() + QStringLiteral("/Ann")});
    } else {
      state.open(page_args::RecordFolders{QStringLiteral("12/Ann"), QStringLiteral("Ann")});
      // A folder page is opened from its record's page.
      if (shown == QLatin1String("folder"))
        state.open(page_args::FolderFiles{QStringLiteral("12/Ann/Scans"), QStringLiteral("Scans")});
    }
    // A snapshot of the device root, compared after the switch to show that the switch made
    // nothing.
    const QStringList before = entries(fx->root());
    test::await(drive->changeSwitch(offline));
    QVERIFY(drive->backend() == (offline ? StorageBackend::device : StorageBackend::cloud));
    QCOMPARE(drive->page(), page);
    QCOMPARE(drive->fileId(), fileId);
    if (page == 11) QCOMPARE(drive->fileName(), QStringLiteral("Ann"));
    QCOMPARE(entries(fx->root()), before);
  }

  void withoutRootDeviceWorkFails() {
    // Without a doctor number the device root cannot be set up.
    SharedPreferences::instance().remove(QStringLiteral("doctorId"));
    drive = std::make_unique<DriveProvider>();
    drive->setBackend(StorageBackend::device);
    test::LogCapture log;
    // The failure is both returned and logged, with the operation's name in front.
    QCOMPARE(failureOf(drive->createPatients(QStringLiteral("12"), QStringLiteral("Ann"))),
             QStringLiteral("Exception: Device root not initialized"));
    QVERIFY(log.contains(
        QStringLiteral("createPatients error: Exception: Device root not initialized")));
    test::await(drive->refreshQuota());
    // With no root, both figures read "0", not "0.00".
    QCOMPARE(drive->usedStorageText(), QStringLiteral("0"));
    QCOMPARE(drive->totalStorageText(), QStringLiteral("0"));
  }

  void metadataCacheCleanup() {
    drive = std::make_unique<DriveProvider>();
    // 600000 ms is ten minutes, and the timer runs from construction.
    QCOMPARE(drive->cacheCleanupTimer()->interval(), 600000);
    QVERIFY(drive->cacheCleanupTimer()->isActive());
    for (int i = 0; i < 100; ++i) drive->cacheMetadata(QString::number(i), CloudStorageObject());
    drive->cleanMetadataCacheTick();
    // At 100 entries a tick keeps them all.
    QCOMPARE(drive->metadataCache().size(), 100);
    drive->cacheMetadata(QStringLiteral("one more"), CloudStorageObject());
    test::LogCapture log;
    // At 101 entries the tick empties the whole cache, not just the excess.
    drive->cleanMetadataCacheTick();
    QVERIFY(drive->metadataCache().isEmpty());
    QVERIFY(log.contains(QStringLiteral("Metadata cache cleaned")));
  }

  // The end of the session forgets the listings and the cache; the backend
  // stays for the next sign-in.
  void sessionEndForgetsTheDoctorsDrive() {
    drive = fx->makeDrive(StorageBackend::device);
    drive->updatePage(11, QStringLiteral("12/Ann"), QStringLiteral("Ann"));
    drive->cacheMetadata(QStringLiteral("x"), CloudStorageObject());
    // A folder listing is loaded so the reset has something to forget.
    test::await(drive->folderInPatientsDesktop(QStringLiteral("12")));
    QVERIFY(drive->folders());
    drive->dropUploadQueue();
    drive->resetSessionState();
    test::await(drive->cancelRunningUpload());
    QVERIFY(drive->metadataCache().isEmpty() && !drive->folders() && !drive->files());
    QCOMPARE(drive->deviceRootPath(), fx->root());  // the sync folder stays: it is the device's
    QVERIFY(drive->backend() == StorageBackend::device);
  }

  void cloudQuota() {
    drive = fx->makeDrive(StorageBackend::cloud);
    test::LogCapture log;
    fx->storage.putObject(QStringLiteral("12/.keep"), QByteArray());
    fx->storage.putObject(QStringLiteral("12/Ann/.keep"), QByteArray());
    test::await(drive->refreshQuota());
    // Only markers exist, so zero bytes are used.
    QCOMPARE(drive->usedStorageText(), QStringLiteral("0.00"));
    QCOMPARE(drive->totalStorageText(), QStringLiteral("15"));

    fx->storage.putObject(QStringLiteral("12/Ann/big.mp4"), "x");
    fx->storage.putObject(QStringLiteral("12/Ann/Scans/half.mp4"), "x");
    // Used space is read from the objects' size metadata, not from their one-byte content. 1 GiB
    // plus half a GiB prints as "1.50", and left is 15 − 1.5 = 13.50.
    fx->storage.patchObjectMetadata(QStringLiteral("12/Ann/big.mp4"),
                                    {{"size", QString::number(kGiB)}});
    fx->storage.patchObjectMetadata(QStringLiteral("12/Ann/Scans/half.mp4"),
                                    {{"size", QString::number(kGiB / 2)}});
    test::await(drive->refreshQuota());
    QCOMPARE(drive->usedStorageText(), QStringLiteral("1.50"));
    QVERIFY(log.contains(
        QStringLiteral("Cloud Storage - Total: 15.0 GB, Used: 1.50 GB, Left: 13.50 GB")));

    // A failing metadata request counts nothing; the rest still counts.
    test::StorageStandIn::Failure broken;
    broken.operation = test::StorageStandIn::kMetadata;
    broken.name = QStringLiteral("12/Ann/big.mp4");
    fx->storage.addFailure(broken);
    test::await(drive->refreshQuota());
    // Only the half-GiB object is counted.
    QCOMPARE(drive->usedStorageText(), QStringLiteral("0.50"));
    fx->storage.clearFailures();

    fx->storage.patchObjectMetadata(QStringLiteral("12/Ann/big.mp4"),
                                    {{"size", QString::number(20 * kGiB)}});
    fx->storage.removeObject(QStringLiteral("12/Ann/Scans/half.mp4"));
    test::await(drive->refreshQuota());
    QCOMPARE(drive->usedStorageText(), QStringLiteral("20.00"));
    QVERIFY(log.contains(QStringLiteral("Left: 0.00 GB")));

    // A refused listing: used 0.00, not the fallback.
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kList;
    fx->storage.addFailure(refused);
    test::await(drive->refreshQuota());
    QCOMPARE(drive->usedStorageText(), QStringLiteral("0.00"));
    QVERIFY(log.contains(
        QStringLiteral("_sumBytesRecursiveRest error: Exception: Storage list HTTP 503")));
  }

  // A cloud folder delete goes on past objects that refuse it, then reports
  // exactly those; the record dialog's text counts them.
  void cloudDeleteReportsWhatIsLeft() {
    drive = fx->makeDrive(StorageBackend::cloud);
    test::LogCapture log;
    for (const char* name : {"12/Ann/.keep", "12/Ann/a.txt", "12/Ann/Scans/.keep",
                             "12/Ann/Scans/b.txt", "12/Ann/Scans/c.txt", "12/Bob/.keep"})
      fx->storage.putObject(QString::fromLatin1(name), "x");
    // Two of the five objects under 12/Ann refuse their delete with 403.
    for (const char* refused : {"12/Ann/a.txt", "12/Ann/Scans/c.txt"}) {
      test::StorageStandIn::Failure failure;
      failure.operation = test::StorageStandIn::kDelete;
      failure.name = QString::fromLatin1(refused);
      failure.status = 403;
      fx->storage.addFailure(failure);
    }
    QStringList left;
    QString text;
    try {
      // The delete throws CloudObjectsLeftException carrying the names left behind. If nothing
      // were thrown, left and text would stay empty and the comparisons would fail.
      test::await(drive->deletePatients(QStringLiteral("12/Ann")));
    } catch (const CloudObjectsLeftException& e) {
      left = e.left();
      text = delete_patients::folderFailureText(describeFailure(e), int(e.left().size()));
    }
    QCOMPARE(left, QStringList({"12/Ann/a.txt", "12/Ann/Scans/c.txt"}));
    // The other three objects below 12/Ann are gone, and 12/Bob is untouched.
    QCOMPARE(fx->storage.objectNames(),
             QStringList({"12/Ann/Scans/c.txt", "12/Ann/a.txt", "12/Bob/.keep"}));
    // The dialog text puts a count of left files, taken from the exception, before the exception's
    // own "2 of 5" description.
    QCOMPARE(text, QStringLiteral("Patient deleted, but its folder could not be removed: 2 files "
                                  "are left. Exception: 2 of 5 files could not be deleted: "
                                  "12/Ann/a.txt, 12/Ann/Scans/c.txt"));
    // The loading flag is cleared on failure too, and the success line is never logged.
    QVERIFY(!drive->isLoading());
    QVERIFY(!log.contains(QStringLiteral("Deleted patient (Cloud)")));
    // Once they let go, the same delete finishes the job.
    fx->storage.clearFailures();
    test::await(drive->deleteFolder(QStringLiteral("12/Ann")));
    QCOMPARE(fx->storage.objectNames(), QStringList({"12/Bob/.keep"}));
  }

  // A cloud rename or move whose old objects refuse their delete reports
  // them by name; the copies are in place. A record folder's move counts as
  // done (every object is at the new path, which the record then names):
  // the objects left behind are logged.
  void cloudMoveReportsOldObjectsLeft_data() {
    QTest::addColumn<bool>("record");
    QTest::newRow("record folder") << true;
    QTest::newRow("sub-folder") << false;
  }
  void cloudMoveReportsOldObjectsLeft() {
    QFETCH(bool, record);
    drive = fx->makeDrive(StorageBackend::cloud);
    const QString from = record ? QStringLiteral("12/Ann") : QStringLiteral("12/Ann/Scans");
    const QString to = record ? QStringLiteral("12/Anna") : QStringLiteral("12/Ann/Imaging");
    // Three objects below the source, .keep included; only x.txt refuses its delete.
    for (const QString& leaf :
         {QStringLiteral(".keep"), QStringLiteral("x.txt"), QStringLiteral("y.txt")})
      fx->storage.putObject(from + QLatin1Char('/') + leaf, "x");
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kDelete;
    refused.name = from + QStringLiteral("/x.txt");
    refused.status = 403;
    fx->storage.addFailure(refused);
    test::LogCapture log;
    // The record folder is moved by a rename, the sub-folder by updating its name; in the rename
    // the new id comes before the old one.
    const QString failure =
        record
            ? failureOf(drive->renamePatientFolder(true, to, from))
            : failureOf(drive->updateFolder(QDateTime::currentDateTime(), from,
                                            QStringLiteral("#000000"), QStringLiteral("Imaging")));
    const QString left =
        QStringLiteral("Moved 3 of 3 files; not removed from \"%1\": %1/x.txt").arg(from);
    if (record) {
      // The record move succeeds and only logs, using the shorter "Moved 3 files" wording.
      QCOMPARE(failure, QString());
      QVERIFY(log.contains(
          QStringLiteral("Moved 3 files; not removed from \"%1\": %1/x.txt").arg(from)));
    } else {
      QCOMPARE(failure, QStringLiteral("Exception: ") + left);
    }
    // In both rows every copy is at the new path; the refused x.txt stays at the old path, and
    // y.txt is removed there.
    QVERIFY(fx->storage.hasObject(to + QStringLiteral("/x.txt")));
    QVERIFY(fx->storage.hasObject(to + QStringLiteral("/y.txt")));
    QVERIFY(fx->storage.hasObject(from + QStringLiteral("/x.txt")));
    QVERIFY(!fx->storage.hasObject(from + QStringLiteral("/y.txt")));
  }

  // A listing that would never end fails the delete before anything goes.
  void cloudDeleteOfALoopingListingDeletesNothing() {
    drive = fx->makeDrive(StorageBackend::cloud);
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "x");
    test::HttpStandIn& server = fx->storage.http();
    // Every listing request answers that 12/Ann/ holds the prefix 12/Ann/ itself, so a walk down
    // the tree would keep revisiting the same folder.
    server.route("GET", "/v0/b/" + fx->storage.bucket() + "/o", [](const test::RecordedRequest&) {
      return test::ScriptedReply::json(R"({"prefixes":["12/Ann/"]})");
    });
    const QString failure = failureOf(drive->deleteFolder(QStringLiteral("12/Ann")));
    QVERIFY2(failure.contains(QStringLiteral("which is not below it")), qPrintable(failure));
    // No delete request was sent: the failure comes before any object is touched.
    QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kDelete), 0);
    QVERIFY(fx->storage.hasObject(QStringLiteral("12/Ann/a.txt")));
  }

  void deviceQuota() {
    drive = fx->makeDrive(StorageBackend::device);
    test::LogCapture log;
    writeFile(fx->root() + QStringLiteral("/12/Ann/.keep"), QByteArray());
    // Markers and the metadata file are counted: 100 bytes here.
    writeFile(fx->root() + QStringLiteral("/12/Ann/.meta.json"), QByteArray(100, 'm'));
    // A sparse file: 20 GiB reported, nothing written.
    QFile big(fx->root() + QStringLiteral("/12/Ann/big.bin"));
    // resize makes a 20 GiB file without writing its content. The figure below counts it, so used
    // space is the files' size, not the blocks on disk.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(20 * kGiB));
    big.close();
    // Behind a link: not counted.
    QTemporaryDir outside;
    QFile huge(outside.filePath(QStringLiteral("huge.bin")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(5 * kGiB));
    huge.close();
    // A link inside the doctor's folder to a folder holding 5 GiB; the figure leaves that out.
    QVERIFY(QFile::link(outside.path(), fx->root() + QStringLiteral("/12/link")));
    test::await(drive->refreshQuota());
    // 20 GiB plus 100 bytes prints as "20.00", and left is clamped at 0.00.
    QCOMPARE(drive->usedStorageText(), QStringLiteral("20.00"));
    QVERIFY(log.contains(
        QStringLiteral("Device Storage - Total: 15.0 GB, Used: 20.00 GB, Left: 0.00 GB")));
    QFile::remove(fx->root() + QStringLiteral("/12/Ann/big.bin"));
    test::await(drive->refreshQuota());
    // Only the 100-byte metadata file is left: 100 / 2^30 prints as "0.00".
    QCOMPARE(drive->usedStorageText(), QString::number(100.0 / kGiB, 'f', 2));
  }

  // A copy killed on its way (a crash, a power cut) leaves its temporary
  // file beside the target, recorded in the writers' ledger. It is no file
  // of the drive: the listings, the sub-folder cards' counts and the copies
  // leave it out, and the storage figures neither count it nor keep it. A
  // file a live writer is still writing is not counted either, but stays,
  // and is put in place whole.
  void aKilledCopyLeavesNothingTheDriveShows() {
    drive = fx->makeDrive(StorageBackend::device);
    const QString ann = fx->root() + QStringLiteral("/12/Ann");
    const QString bob = fx->root() + QStringLiteral("/12/Bob");
    // Makes a file of the given size by resizing it, without writing content.
    const auto sparse = [](const QString& path, qint64 size) {
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    };
    sparse(ann + QStringLiteral("/scan.pdf"), kGiB);
    writeFile(bob + QStringLiteral("/b.txt"), "b");
    // A copy killed now: a tree copy leaves its temporary file out.
    writeFile(fx->scratch.filePath(QStringLiteral("video.mp4")), QByteArray(1 << 20, 'v'));
    // Copies the 1 MiB source towards the target and is stopped on the way, leaving a temporary
    // beside the target.
    const auto killCopy = [this](const QString& target) {
      test::KilledCopy copy;
      QVERIFY(copy.start(fx->scratch.filePath(QStringLiteral("video.mp4")), target));
    };
    killCopy(bob + QStringLiteral("/c.mp4"));
    // b.txt and the temporary left behind.
    QCOMPARE(entries(bob).size(), 2);
    QTemporaryDir outside;
    test::await(device_tree::copyTree(bob, outside.path()));
    // The tree copy takes b.txt only.
    QCOMPARE(entries(outside.path()), QStringList{QStringLiteral("b.txt")});
    // The next process's first write takes what the killed one left.
    killCopy(ann + QStringLiteral("/video.mp4"));
    // After the second killed copy, Bob's temporary is gone and Ann holds exactly one, the new
    // one.
    QCOMPARE(entries(bob), QStringList{QStringLiteral("b.txt")});
    QCOMPARE(entries(ann).filter(QStringLiteral(".part")).size(), 1);
    // A writer of this process still at work in a sub-folder.
    QVERIFY(QDir().mkpath(ann + QStringLiteral("/Scans")));
    // Opened and resized to 2 GiB but not committed, so its content stays in a temporary until
    // commit.
    AtomicFile live(ann + QStringLiteral("/Scans/ct.dcm"));
    QVERIFY(live.open());
    QVERIFY(live.device().resize(2 * kGiB));

    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    // Both listings of 12/Ann show only scan.pdf, and the Scans listing below shows nothing.
    QCOMPARE(names(drive->files()), QStringList{QStringLiteral("scan.pdf")});
    test::await(drive->listFilesInFolder(QStringLiteral("12/Ann")));
    QCOMPARE(names(drive->files()), QStringList{QStringLiteral("scan.pdf")});
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann/Scans")));
    QCOMPARE(names(drive->files()), QStringList());
    // The card of the record folder counts its file and its sub-folder.
    QCOMPARE(PatientsSubFolderListDesktop::_countItems(ann), 2);

    test::await(drive->refreshQuota());
    // Only scan.pdf's 1 GiB is counted; counting the live writer's 2 GiB would make it 3.00.
    QCOMPARE(drive->usedStorageText(), QStringLiteral("1.00"));
    // The refresh removed the killed copy's temporary in Ann but kept the live writer's temporary
    // in Scans.
    QCOMPARE(entries(ann),
             (QStringList{QStringLiteral("Scans"), QDir(ann).relativeFilePath(live.temporaryPath()),
                          QStringLiteral("scan.pdf")}));
    QCOMPARE(entries(bob), QStringList{QStringLiteral("b.txt")});
    QVERIFY2(live.commit(), qPrintable(live.errorString()));
    test::await(drive->refreshQuota());
    // Once committed, ct.dcm is an ordinary 2 GiB file: 1 + 2 prints as "3.00".
    QCOMPARE(drive->usedStorageText(), QStringLiteral("3.00"));
  }

  void chunks() {
    // An empty list gives no groups.
    QCOMPARE(DriveProvider::_chunkList(QList<int>(), 10).size(), 0);
    QList<int> list;
    for (int i = 0; i < 25; ++i) list.append(i);
    const auto groups = DriveProvider::_chunkList(list, 10);
    QCOMPARE(groups.size(), 3);
    // 25 items in tens make two full groups and a last one holding the 5 left over.
    QCOMPARE(groups.at(2), QList<int>({20, 21, 22, 23, 24}));
  }

  // Decision on audio notes' side files: the files view shows them, the
  // queue's older listing does not.
  void listingsHideMarkersAndSideFiles_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::newRow("cloud") << StorageBackend::cloud;
    QTest::newRow("device") << StorageBackend::device;
  }
  void listingsHideMarkersAndSideFiles() {
    QFETCH(StorageBackend, backend);
    drive = fx->makeDrive(backend);
    for (const char* name :
         {".keep", ".meta.json", "rec.m4a", "rec.m4a.transcript.txt", "rec.m4a.summary.md"}) {
      const QString path = QStringLiteral("12/Ann/") + QString::fromLatin1(name);
      if (backend == StorageBackend::cloud)
        fx->storage.putObject(path, "x");
      else
        writeFile(fx->root() + QLatin1Char('/') + path, "x");
    }
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    QStringList shown = names(drive->files());
    shown.sort();
    // The files view hides only the .keep marker; the metadata file and the audio note's side
    // files are shown.
    QCOMPARE(shown, QStringList(
                        {".meta.json", "rec.m4a", "rec.m4a.summary.md", "rec.m4a.transcript.txt"}));
    // Items carry their drive path, starting with 12/Ann.
    QCOMPARE(drive->files()->first()->path.section('/', 0, 1), QStringLiteral("12/Ann"));
    // Only cloud items come with metadata from this listing.
    QCOMPARE(drive->files()->first()->hasMetadata, backend == StorageBackend::cloud);
    test::await(drive->listFilesInFolder(QStringLiteral("12/Ann")));
    // The older listing keeps only rec.m4a.
    QCOMPARE(names(drive->files()), QStringList({"rec.m4a"}));
    QVERIFY(!drive->isLoading());
  }

  // Runs once per backend, with the same rows.
  void folderListings_data() { listingsHideMarkersAndSideFiles_data(); }
  void folderListings() {
    QFETCH(StorageBackend, backend);
    drive = fx->makeDrive(backend);
    // A folder that is not there lists empty, and no listing makes it.
    test::await(drive->folderInPatientsDesktop(QStringLiteral("12/Nobody")));
    QCOMPARE(drive->folders()->size(), 0);
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Nobody/Scans")));
    QCOMPARE(drive->files()->size(), 0);
    test::await(drive->listFilesInFolder(QStringLiteral("12/Nobody/Notes")));
    QCOMPARE(drive->files()->size(), 0);
    // Checked on the device root even for the cloud backend: no listing created the folder.
    QVERIFY(!QFileInfo::exists(fx->root() + QStringLiteral("/12/Nobody")));
    if (backend == StorageBackend::device) {
      writeFile(fx->root() + QStringLiteral("/12/Ann/Scans/.keep"), QByteArray());
      writeFile(fx->root() + QStringLiteral("/12/Ann/file.txt"), "x");
    } else {
      fx->storage.putObject(QStringLiteral("12/Ann/Scans/.keep"), QByteArray());
      fx->storage.putObject(QStringLiteral("12/Ann/file.txt"), "x");
    }
    test::await(drive->folderInPatientsDesktop(QStringLiteral("12/Ann")));
    // The folder listing gives Scans with its full id; file.txt is not a folder.
    QCOMPARE(*drive->folders(),
             QList<StorageFolder>({{QStringLiteral("Scans"), QStringLiteral("12/Ann/Scans")}}));
  }

  void failedCloudListingKeepsTheShownFiles() {
    drive = fx->makeDrive(StorageBackend::cloud);
    fx->storage.putObject(QStringLiteral("12/Ann/a.txt"), "a");
    fx->storage.putObject(QStringLiteral("12/Ann/b.txt"), "b");
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    QCOMPARE(names(drive->files()), QStringList({"a.txt", "b.txt"}));
    // The storage area's detail, turned on as a user would.
    QLoggingCategory::setFilterRules(QStringLiteral("vexo.storage.debug=true"));
    test::LogCapture log;
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kList;
    // The listing fails once; the next request goes through.
    refused.times = 1;
    fx->storage.addFailure(refused);
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    // The failed listing leaves the files shown before in place.
    QCOMPARE(names(drive->files()), QStringList({"a.txt", "b.txt"}));
    QVERIFY(log.contains(
        QStringLiteral("DEBUG: filesInFolderDesktop error: Exception: Storage list HTTP 503")));
    // One object whose metadata fails is still listed, without its figures.
    test::StorageStandIn::Failure broken;
    broken.operation = test::StorageStandIn::kMetadata;
    broken.name = QStringLiteral("12/Ann/b.txt");
    // This failure has no limit, so b.txt's metadata keeps failing.
    fx->storage.addFailure(broken);
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    QCOMPARE(names(drive->files()), QStringList({"a.txt", "b.txt"}));
    // a.txt's size of one byte is known; b.txt has neither a size nor an update time.
    QCOMPARE(drive->files()->at(0)->size, std::optional<qint64>(1));
    QVERIFY(!drive->files()->at(1)->size && !drive->files()->at(1)->updated);
    QVERIFY(log.contains(QStringLiteral("DEBUG: REST metadata error for 12/Ann/b.txt")));
    // Clears the rules so the debug output does not stay on.
    QLoggingCategory::setFilterRules(QString());
  }

  void olderListingLoadsMetadataInGroups() {
    drive = fx->makeDrive(StorageBackend::cloud);
    // Object i holds i × 262144 bytes, so f6.txt has 1572864 bytes, which is 1.5 MiB and prints as
    // "1.50 MB".
    for (int i = 0; i < 7; ++i)
      fx->storage.putObject(QStringLiteral("12/Ann/f%1.txt").arg(i),
                            QByteArray(i * 1048576 / 4, 'x'));
    // The listing returns before the metadata arrives; the wait below polls until every item has
    // it.
    test::await(drive->listFilesInFolder(QStringLiteral("12/Ann"), true));
    QCOMPARE(drive->files()->size(), 7);
    QVERIFY(QTest::qWaitFor(
        [&] {
          for (const StorageItemPtr& item : *drive->files())
            if (!item->hasMetadata) return false;
          return true;
        },
        5000));
    // One metadata request per object.
    QCOMPARE(fx->metadataCalls, 7);
    bool sawSix = false;
    for (const StorageItemPtr& item : *drive->files()) {
      QVERIFY(item->updated && item->sizeText);
      if (item->name == QLatin1String("f6.txt")) {
        sawSix = true;
        QCOMPARE(*item->sizeText, QStringLiteral("1.50 MB"));
      }
    }
    QVERIFY(sawSix);
    // Again: all from the cache.
    test::await(drive->listFilesInFolder(QStringLiteral("12/Ann"), true));
    QVERIFY(QTest::qWaitFor([&] { return drive->files()->last()->hasMetadata; }, 5000));
    // The second listing is served from the metadata cache, with no new request.
    QCOMPARE(fx->metadataCalls, 7);
  }

  void deviceListingIsNewestFirst() {
    drive = fx->makeDrive(StorageBackend::device);
    const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
    // Written in the order middle, old, new, so the order of writing differs from the order
    // expected.
    for (const char* name : {"middle.txt", "old.txt", "new.txt"}) {
      const QString path = fx->root() + QStringLiteral("/12/Ann/") + QString::fromLatin1(name);
      writeFile(path, "x");
      QFile file(path);
      file.open(QIODevice::ReadWrite);
      // The modification times are one day apart: old first, then middle, then new.
      const int days = QString::fromLatin1(name) == QLatin1String("old.txt")      ? 0
                       : QString::fromLatin1(name) == QLatin1String("middle.txt") ? 1
                                                                                  : 2;
      QVERIFY(file.setFileTime(base.addDays(days), QFileDevice::FileModificationTime));
    }
    test::await(drive->listFilesInFolder(QStringLiteral("12/Ann")));
    // Newest first, by modification time.
    QCOMPARE(names(drive->files()), QStringList({"new.txt", "middle.txt", "old.txt"}));
  }

  void cloudTreeCopy() {
    drive = fx->makeDrive(StorageBackend::cloud);
    // Each object holds its own name as content, so every copied file shows where it came from.
    for (const char* name :
         {"12/.keep", "12/root.txt", "12/Ann/.keep", "12/Ann/a.txt", "12/Ann/sub/b.txt",
          "12/Empty/.keep", "12/Bob/x.txt", "12/Bob/y.txt", "13/Other/z.txt"})
      fx->storage.putObject(QString::fromLatin1(name), QByteArray(name));
    test::StorageStandIn::Failure broken;
    broken.operation = test::StorageStandIn::kDownload;
    broken.name = QStringLiteral("12/Bob/x.txt");
    fx->storage.addFailure(broken);
    QTemporaryDir target;
    writeFile(target.filePath(QStringLiteral("Ann/a.txt")), "old");
    writeFile(target.filePath(QStringLiteral("Ann/local.txt")), "mine");
    test::LogCapture log;
    // The refused file does not stop the others, but the copy is not a
    // success: it fails naming what is missing.
    QCOMPARE(failureOf(drive->syncCloudTreeToDesktop(target.path())),
             QStringLiteral("Exception: Could not copy 1 of 4 files: Bob/x.txt"));
    // Only doctor 12's sub-folders arrive, relative to 12/; the loose 12/root.txt and 13/Other do
    // not. Markers are left out, but their folders, Empty included, are made, and the target's own
    // local.txt stays. The four files counted are a.txt, sub/b.txt, x.txt and y.txt.
    QCOMPARE(entries(target.path()), QStringList({"Ann", "Ann/a.txt", "Ann/local.txt", "Ann/sub",
                                                  "Ann/sub/b.txt", "Bob", "Bob/y.txt", "Empty"}));
    // The copy replaces the target's older a.txt with the cloud content.
    QCOMPARE(readFile(target.filePath(QStringLiteral("Ann/a.txt"))), QByteArray("12/Ann/a.txt"));
    QVERIFY(log.contains(
        QStringLiteral("Failed to download 12/Bob/x.txt: Exception: Storage download HTTP 503")));
    // A partial copy does not log completion, and loading ends.
    QVERIFY(!log.contains(QStringLiteral("Sync completed to: ") + target.path()));
    QVERIFY(!drive->isLoading());

    // With nothing refused the same copy succeeds.
    fx->storage.clearFailures();
    test::await(drive->syncCloudTreeToDesktop(target.path()));
    QCOMPARE(readFile(target.filePath(QStringLiteral("Bob/x.txt"))), QByteArray("12/Bob/x.txt"));
    QVERIFY(log.contains(QStringLiteral("Sync completed to: ") + target.path()));

    // A refused listing ends the copy with its failure.
    test::StorageStandIn::Failure refused;
    refused.operation = test::StorageStandIn::kList;
    fx->storage.addFailure(refused);
    QVERIFY(failureOf(drive->syncCloudTreeToDesktop(target.path()))
                .startsWith(QStringLiteral("Exception: Storage list HTTP 503 for \"12/\"")));
  }

  // Object names written by other clients never lead outside the target.
  void hostileCloudNamesStayInTheTarget() {
    drive = fx->makeDrive(StorageBackend::cloud);
    for (const char* name :
         {"12/Ann/..", "12/Ann/a\\..\\..\\x.txt", "12/Ann/C:evil.txt", "12/../escape.txt",
          "12/C:x/y.txt", "12/Ann/ok.txt", "12/Ann/../../up.txt"})
      fx->storage.putObject(QString::fromLatin1(name), "bad");
    QTemporaryDir parent;
    // The target lies inside a parent folder, so anything escaping the target would show up in the
    // parent.
    const QString target = parent.filePath(QStringLiteral("sync"));
    // Nothing lands outside the target, and the refused names are not
    // passed over in silence: the copy fails naming each of them.
    QCOMPARE(failureOf(drive->syncCloudTreeToDesktop(target)),
             QStringLiteral("Exception: Could not copy 6 of 7 files: ../escape.txt, Ann/.., "
                            "Ann/C:evil.txt, Ann/a\\..\\..\\x.txt, Ann/../../up.txt, C:x/y.txt"));
    // Of the seven objects only ok.txt arrives, and nothing lands beside the target.
    QCOMPARE(entries(parent.path()), QStringList({"sync", "sync/Ann", "sync/Ann/ok.txt"}));
  }

  void deviceTreeCopy() {
    drive = fx->makeDrive(StorageBackend::device);
    writeFile(fx->root() + QStringLiteral("/12/Ann/.keep"), QByteArray());
    writeFile(fx->root() + QStringLiteral("/12/Ann/.meta.json"), "{}");
    writeFile(fx->root() + QStringLiteral("/12/Ann/a.txt"), "A");
    QTemporaryDir target;
    // Unlike the cloud copy, the device copy includes the folder 12 itself and keeps the marker
    // and the metadata file.
    test::await(drive->syncCloudTreeToDesktop(target.path()));
    QCOMPARE(entries(target.path()),
             QStringList({"12", "12/Ann", "12/Ann/.keep", "12/Ann/.meta.json", "12/Ann/a.txt"}));
    // A target inside the drive folder would copy itself without end.
    QVERIFY(failureOf(drive->syncCloudTreeToDesktop(fx->root() + QStringLiteral("/copy")))
                .startsWith(
                    QStringLiteral("Exception: The target folder and the drive folder overlap")));
  }
};

// Qt Test's entry point, which runs every private slot in turn, with init and cleanup around each
// run.
QTEST_MAIN(DriveStoreTest)
#include "test_drive_store.moc"
