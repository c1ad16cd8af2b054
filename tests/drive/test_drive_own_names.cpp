// A file that a doctor or another program named as the file writer names
// its temporary files (".<name>.<8 letters or digits>.part") is an ordinary
// file of the drive: listed, counted, copied, kept across a folder's rename
// and never removed by a sweep or a write beside it.
#include <QDir>
#include <QDirIterator>
#include <QTest>

#include "drive/drive_fixture.h"
#include "services/storage/device_tree.h"
#include "support/test_files.h"
#include "utils/files/atomic_file.h"
#include "view/home/offline/patients_sub_folder_list_desktop.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace vexo;
using test::readFile;

namespace {

// Makes the parent folders first, then writes the bytes. A failed open or a short write fails the
// test, but the check returns only from this helper and the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Collects a listing's names, sorted so a comparison does not depend on the listing's order; no
// listing at all gives an empty list.
QStringList names(const std::optional<StorageItemList>& files) {
  QStringList list;
  if (files)
    for (const StorageItemPtr& item : *files) list.append(item->name);
  list.sort();
  return list;
}

// Lists every file below dir, hidden dot-files included, as paths relative to dir, sorted; folders
// themselves are not listed.
QStringList entries(const QString& dir) {
  QStringList list;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) list.append(QDir(dir).relativeFilePath(it.next()));
  list.sort();
  return list;
}

// Names of the writer's shape, and one close to it.
const QString kScan = QStringLiteral(".scan.pdf.abcd1234.part");
// This is the writer's shape for a file that is itself named ".meta.json": the leading dot before
// that name gives two dots.
const QString kMeta = QStringLiteral("..meta.json.0a1b2c3d.part");
// Its eight characters are all capital letters.
const QString kOther = QStringLiteral(".notes.txt.ABCDEFGH.part");
// The scan-shaped file's content; the checks below compare it whole, byte for byte.
const QByteArray kScanBytes(3000, 'd');

}  // namespace

// Each test function and each data row starts on a fresh fixture, with a device-backed drive and
// the record folder 12/Ann holding one plain file and the three writer-shaped names.
class DriveOwnNamesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;

  // Absolute path of the record folder 12/Ann under the fixture's root.
  QString ann() const { return fx->root() + QStringLiteral("/12/Ann"); }

 private slots:
  // Sizes written: scan.pdf 4 bytes, kScan 3000, kMeta 2, kOther 5; the storage row sums exactly
  // these.
  void init() {
    fx = std::make_unique<test::DriveFixture>();
    drive = fx->makeDrive(StorageBackend::device);
    writeFile(ann() + QStringLiteral("/scan.pdf"), "scan");
    writeFile(ann() + QLatin1Char('/') + kScan, kScanBytes);
    writeFile(ann() + QLatin1Char('/') + kMeta, "{}");
    writeFile(ann() + QLatin1Char('/') + kOther, "other");
  }
  // The drive is released before the fixture that made it.
  void cleanup() {
    drive.reset();
    fx.reset();
  }

  // Each way the drive meets the doctor's files: they are there, whole,
  // afterwards (a write into the folder comes last in each, as the next
  // write of the app would).
  void aDoctorsFileNamedLikeATemporaryIsOrdinary_data() {
    // The one column selects a branch of the test below; the row names only label the report.
    QTest::addColumn<QString>("way");
    QTest::newRow("listed") << "listing";
    QTest::newRow("counted on the folder's card") << "card";
    QTest::newRow("counted in the storage figures") << "storage";
    QTest::newRow("copied by a tree copy") << "tree copy";
    QTest::newRow("kept when the record folder is renamed") << "rename record";
    QTest::newRow("kept when a sub-folder is renamed, locked") << "rename sub-folder";
    QTest::newRow("uploaded by such a name") << "upload";
  }
  // Each branch meets the files one way and may move the folder they are in. Every branch except
  // upload then ends in the shared tail, which writes beside the files and reads each back whole.
  void aDoctorsFileNamedLikeATemporaryIsOrdinary() {
    QFETCH(QString, way);
    // Sorted once here because names() and entries() both return sorted lists.
    QStringList all = {kMeta, kScan, kOther, QStringLiteral("scan.pdf")};
    all.sort();
    // Where the shared tail looks; the two rename branches point it at the folder's new place.
    QString folder = ann();
    if (way == QLatin1String("listing")) {
      test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
      QCOMPARE(names(drive->files()), all);
    } else if (way == QLatin1String("card")) {
      // Four files and no sub-folders are in 12/Ann at this point, so the card's count is 4.
      QCOMPARE(PatientsSubFolderListDesktop::_countItems(ann()), 4);
    } else if (way == QLatin1String("storage")) {
      test::await(drive->refreshQuota());
      // 4 + 3000 + 2 + 5 = 3011 bytes; divided by 1073741824 that is about 0.0000028, which prints
      // as "0.00".
      const double bytes = 4 + kScanBytes.size() + 2 + 5;
      QCOMPARE(drive->usedStorageText(), QString::number(bytes / 1073741824.0, 'f', 2));
      // After the refresh all four files are still on disk, so the refresh removed none of them.
      QCOMPARE(entries(ann()), all);
      // A second refresh, so the tail's reads also come after a repeated pass.
      test::await(drive->refreshQuota());
    } else if (way == QLatin1String("tree copy")) {
      // The copy goes to a folder outside the drive root. All four names must arrive, and the
      // scan-shaped file must keep its exact bytes.
      QTemporaryDir outside;
      test::await(device_tree::copyTree(ann(), outside.path()));
      QCOMPARE(entries(outside.path()), all);
      QCOMPARE(readFile(outside.filePath(kScan)), kScanBytes);
    } else if (way == QLatin1String("rename record")) {
      // The new id comes first, then the old one: this renames 12/Ann to 12/Bob.
      test::await(
          drive->renamePatientFolder(true, QStringLiteral("12/Bob"), QStringLiteral("12/Ann")));
      folder = fx->root() + QStringLiteral("/12/Bob");
    } else if (way == QLatin1String("rename sub-folder")) {
      // Scans gets the same four files, so the renamed sub-folder can be checked like the record
      // folder.
      const QString scans = ann() + QStringLiteral("/Scans");
      writeFile(scans + QLatin1Char('/') + kScan, kScanBytes);
      writeFile(scans + QStringLiteral("/scan.pdf"), "scan");
      writeFile(scans + QLatin1Char('/') + kMeta, "{}");
      writeFile(scans + QLatin1Char('/') + kOther, "other");
#ifdef Q_OS_UNIX
      // Another program holds the doctor's file locked meanwhile.
      const int held = ::open(QFile::encodeName(scans + QLatin1Char('/') + kScan).constData(),
                              O_RDONLY | O_CLOEXEC);
      // Both the open and the non-blocking exclusive lock must succeed, or the rename below would
      // not run against a held file.
      QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
      // The lock lasts until this branch ends, past the rename and the existence check.
      auto release = qScopeGuard([held] { ::close(held); });
#endif
      // Renames 12/Ann/Scans to the name given last; the time and colour are passed along with it.
      test::await(drive->updateFolder(QDateTime::currentDateTime(), QStringLiteral("12/Ann/Scans"),
                                      QStringLiteral("#112233"), QStringLiteral("Scans 2024")));
      folder = ann() + QStringLiteral("/Scans 2024");
      // The old folder is gone, so the files were moved rather than copied.
      QVERIFY(!QFileInfo::exists(scans));
    } else if (way == QLatin1String("upload")) {
      folder = ann() + QStringLiteral("/Lab");
      QVERIFY(QDir().mkpath(folder));
      // A local file the user picked, already named in the writer's shape and holding the scan
      // bytes.
      const QString picked = fx->localFile(kScan, kScanBytes);
      drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann/Lab"), kScan, picked);
      // Waits up to ten seconds for the queue to stop and empty; a time-out fails the check.
      QVERIFY(QTest::qWaitFor(
          [this] { return !drive->isProcessingQueue() && drive->uploadQueue().isEmpty(); }, 10000));
      test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann/Lab")));
      QCOMPARE(names(drive->files()), QStringList{kScan});
      // The card of Lab counts only the uploaded file.
      QCOMPARE(PatientsSubFolderListDesktop::_countItems(folder), 1);
      QVERIFY(AtomicFile::write(folder + QStringLiteral("/notes.txt"), "notes"));
      test::await(drive->refreshQuota());
      // Neither the atomic write nor the refresh removed the uploaded file. notes.txt sits beside
      // it, and no temporary is left.
      QCOMPARE(entries(folder), (QStringList{kScan, QStringLiteral("notes.txt")}));
      QCOMPARE(readFile(folder + QLatin1Char('/') + kScan), kScanBytes);
      // Lab never held kMeta or kOther, so the shared tail's reads would not apply here.
      return;
    }
    // A write into the same folder, like the app's next write.
    QVERIFY(AtomicFile::write(folder + QStringLiteral("/notes.txt"), "notes"));
    QCOMPARE(readFile(folder + QLatin1Char('/') + kScan), kScanBytes);
    QCOMPARE(readFile(folder + QLatin1Char('/') + kMeta), QByteArray("{}"));
    QCOMPARE(readFile(folder + QLatin1Char('/') + kOther), QByteArray("other"));
  }

  // A write into a folder of the user's own (the Downloads folder of an
  // export) touches nothing there but its target.
  void aWriteIntoAUsersFolderLeavesItsFiles() {
    // A folder of the user's own, outside any drive root.
    QTemporaryDir downloads;
    // The first name has the shape that a temporary of the Cardiology.xlsx target below would
    // have. Each file holds its own name as bytes.
    const QStringList theirs = {QStringLiteral(".Cardiology.xlsx.abcd1234.part"),
                                QStringLiteral(".report.pdf.zzzzzzzz.part"),
                                QStringLiteral("report.pdf")};
    for (const QString& name : theirs) writeFile(downloads.filePath(name), name.toUtf8());
    // Two writes to the same target: the first creates it, the second replaces it.
    QVERIFY(AtomicFile::write(downloads.filePath(QStringLiteral("Cardiology.xlsx")), "book"));
    QVERIFY(AtomicFile::write(downloads.filePath(QStringLiteral("Cardiology.xlsx")), "book 2"));
    QStringList expected = theirs;
    expected.append(QStringLiteral("Cardiology.xlsx"));
    expected.sort();
    // Only the user's three files and the target are there; neither write left a temporary.
    QCOMPARE(entries(downloads.path()), expected);
    // Each user file still holds its own name, so none was overwritten or replaced.
    for (const QString& name : theirs) QCOMPARE(readFile(downloads.filePath(name)), name.toUtf8());
  }
};

// Qt Test's entry point, which runs every private slot in turn, with init and cleanup around each
// run.
QTEST_MAIN(DriveOwnNamesTest)
#include "test_drive_own_names.moc"
