// Record folders, sub-folders and files in the cloud (the storage stand-in)
// and on the device (a temporary sync folder).
#include <QCborArray>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "utils/shared_preferences.h"

using namespace vexo;

namespace {

QString failureOf(QCoro::Task<void>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.toString();
  }
  return QString();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

// Puts a file into the drive of the store's backend, bypassing the store.
void seedDrive(test::DriveFixture& fx, const DriveProvider& drive, const QString& path,
               const QByteArray& bytes) {
  if (drive.backend() == StorageBackend::cloud)
    fx.storage.putObject(path, bytes, QStringLiteral("text/plain"));
  else
    writeFile(fx.root() + QStringLiteral("/") + path, bytes);
}

QStringList driveTree(const test::DriveFixture& fx, const DriveProvider& drive,
                      const QString& below) {
  return drive.backend() == StorageBackend::cloud ? fx.cloudTree(below) : fx.deviceTree(below);
}

void bothBackends() {
  QTest::addColumn<StorageBackend>("backend");
  QTest::newRow("cloud") << StorageBackend::cloud;
  QTest::newRow("device") << StorageBackend::device;
}

}  // namespace

Q_DECLARE_METATYPE(StorageBackend)

class DriveFoldersTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;

  void useBackend(StorageBackend backend) { drive = fx->makeDrive(backend); }
  void seed(const QString& path, const QByteArray& bytes) { seedDrive(*fx, *drive, path, bytes); }
  QStringList tree(const QString& below) const { return driveTree(*fx, *drive, below); }
  QStringList tree() const { return driveTree(*fx, *drive, QStringLiteral("12")); }

 private slots:
  void init() { fx = std::make_unique<test::DriveFixture>(); }
  void cleanup() {
    drive.reset();
    fx.reset();
  }

  void recordFolderLifecycle_data() { bothBackends(); }
  void recordFolderLifecycle() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    test::await(drive->createPatients(QStringLiteral("12"), QStringLiteral("  Ann/Lee\\x  ")));
    QCOMPARE(tree(), QStringList({"Ann_Lee_x/.keep"}));
    QCOMPARE(DriveProvider::recordFolderId(12, QStringLiteral("  Ann/Lee\\x  ")),
             QStringLiteral("12/Ann_Lee_x"));
    seed(QStringLiteral("12/Ann_Lee_x/scans/a.txt"), "A");
    test::await(drive->updatePatients(QStringLiteral("Flu"), QStringLiteral("12/Ann_Lee_x"),
                                      QStringLiteral("Ann")));
    const QString meta =
        backend == StorageBackend::device ? QStringLiteral("Ann_Lee_x/.meta.json") : QString();
    QStringList expected = {"Ann_Lee_x/.keep", "Ann_Lee_x/scans/a.txt=A"};
    if (!meta.isEmpty()) expected.insert(1, meta);
    QCOMPARE(tree(), expected);

    test::await(
        drive->renamePatientFolder(true, QStringLiteral("12/Bob"), QStringLiteral("12/Ann_Lee_x")));
    expected.replaceInStrings(QStringLiteral("Ann_Lee_x/"), QStringLiteral("Bob/"));
    QCOMPARE(tree(), expected);

    test::await(drive->deletePatients(QStringLiteral("12/Bob")));
    QCOMPARE(tree(), QStringList());
    QVERIFY(!drive->isLoading());
  }

  void cloudMarkers() {
    useBackend(StorageBackend::cloud);
    test::await(drive->createPatients(QStringLiteral("12"), QStringLiteral("Ann")));
    QJsonObject marker = fx->storage.objectMetadata(QStringLiteral("12/Ann/.keep"));
    QCOMPARE(marker.value("size").toString(), QStringLiteral("0"));
    QCOMPARE(marker.value("contentType").toString(), QStringLiteral("text/plain"));
    // A folder made in the folder dialog: one zero byte; the parent may
    // come with slashes around it.
    test::await(drive->createFolder(QDateTime::currentDateTime(), QStringLiteral("/12/Ann/"),
                                    QStringLiteral("#112233"), QStringLiteral("Scans")));
    QCOMPARE(fx->storage.objectBytes(QStringLiteral("12/Ann/Scans/.keep")), QByteArray(1, '\0'));
    test::await(drive->createDoctorFolderInFirebase(QStringLiteral("12")));
    QVERIFY(fx->storage.hasObject(QStringLiteral("12/.keep")));
  }

  void deviceDescriptions() {
    useBackend(StorageBackend::device);
    const QDateTime chosen(QDate(2024, 3, 5), QTime(9, 8, 7, 6));
    test::await(drive->createFolder(chosen, QStringLiteral("12/Ann"), QStringLiteral("#112233"),
                                    QStringLiteral("Scans")));
    const QByteArray meta = readFile(fx->root() + QStringLiteral("/12/Ann/Scans/.meta.json"));
    QVERIFY2(meta.startsWith("{\"folderColor\":\"#112233\",\"modifiedTime\":\"2024-03-05T09:08:07."
                             "006\",\"updatedAt\":\""),
             meta.constData());

    // A record folder's description is merged, keys kept in place.
    const QString record = fx->root() + QStringLiteral("/12/Ann/.meta.json");
    writeFile(record, "{\"folderColor\":\"#abcdef\",\"patient_name\":\"Old\",\"extra\":1}");
    test::await(drive->updatePatients(QStringLiteral("Flu"), QStringLiteral("12/Ann"),
                                      QStringLiteral("Ann")));
    QByteArray merged = readFile(record);
    QVERIFY2(merged.startsWith("{\"folderColor\":\"#abcdef\",\"patient_name\":\"Ann\",\"extra\":1,"
                               "\"disease\":\"Flu\",\"updated_at\":\""),
             merged.constData());
    writeFile(record, "not json");
    test::await(drive->updatePatients(QString(), QStringLiteral("12/Ann"), QStringLiteral("Ann")));
    merged = readFile(record);
    QVERIFY2(merged.startsWith("{\"patient_name\":\"Ann\",\"disease\":\"\",\"updated_at\":\""),
             merged.constData());
  }

  // Names from outside that would reach beyond the record's folder: nothing
  // is written or deleted, in the cloud or on the disk.
  void hostileNamesChangeNothing_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::addColumn<QString>("path");
    for (const auto& [label, backend] :
         {std::pair{"cloud", StorageBackend::cloud}, std::pair{"device", StorageBackend::device}}) {
      for (const char* path :
           {"", "12", "12/..", "/x", "C:x", "a\\..\\x", "12/../13", "12/Ann/../.."})
        QTest::newRow(qPrintable(
            QStringLiteral("%1 '%2'").arg(QString::fromLatin1(label), QString::fromLatin1(path))))
            << backend << QString::fromLatin1(path);
    }
  }
  void hostileNamesChangeNothing() {
    QFETCH(StorageBackend, backend);
    QFETCH(QString, path);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/a.txt"), "A");
    seed(QStringLiteral("13/Other/b.txt"), "B");
    const QString sentinel = fx->scratch.filePath(QStringLiteral("outside/keep.txt"));
    writeFile(sentinel, "keep");
    const QStringList before = tree(QString());
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(!failureOf(drive->deletePatients(path)).isEmpty());
    QVERIFY(!failureOf(drive->deleteFolder(path)).isEmpty());
    QVERIFY(!failureOf(drive->renamePatientFolder(true, QStringLiteral("12/New"), path)).isEmpty());
    QVERIFY(!failureOf(drive->renamePatientFolder(true, path, QStringLiteral("12/Ann"))).isEmpty());
    QVERIFY(
        !failureOf(drive->updateFolder(now, path, QStringLiteral("#000000"), QStringLiteral("x")))
             .isEmpty());
    // A record name is cleaned ("/" and "\" become "_"); what stays must be a name.
    QVERIFY(
        !failureOf(drive->createPatients(QStringLiteral("12"), QStringLiteral(" .. "))).isEmpty());
    QVERIFY(
        !failureOf(drive->createPatients(QStringLiteral("12"), QStringLiteral("   "))).isEmpty());
    if (path != QLatin1String("12")) {  // "12" is a fine name and a fine parent
      QVERIFY(!failureOf(drive->createPatients(path, QStringLiteral("Eve"))).isEmpty());
      QVERIFY(!failureOf(drive->createFolder(now, QStringLiteral("12/Ann"), QString(), path))
                   .isEmpty());
      QVERIFY(!failureOf(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), path)).isEmpty());
      QVERIFY(!failureOf(drive->updateFolder(now, QStringLiteral("12/Ann"), QString(), path))
                   .isEmpty());
    }
    if (!path.isEmpty() && path != QLatin1String("12"))
      QVERIFY(!failureOf(drive->deleteFileByPath(path)).isEmpty());
    QCOMPARE(tree(QString()), before);
    QCOMPARE(readFile(sentinel), QByteArray("keep"));
    QCOMPARE(QDir(fx->scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"outside"}));
  }

  // The rename dialog hands back the old name when nothing was typed.
  void renameToTheSameNameKeepsTheFile_data() { bothBackends(); }
  void renameToTheSameNameKeepsTheFile() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/a.txt"), "A");
    test::await(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), QStringLiteral("a.txt")));
    QCOMPARE(tree(), QStringList({"Ann/a.txt=A"}));
    QCOMPARE(fx->storage.requestCount("delete"), 0);
  }

  void renamingOntoAnotherEntryIsRefused_data() { bothBackends(); }
  void renamingOntoAnotherEntryIsRefused() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/a.txt"), "A");
    seed(QStringLiteral("12/Ann/b.txt"), "B");
    seed(QStringLiteral("12/Ann/Scans/s.txt"), "S");
    seed(QStringLiteral("12/Ann/Labs/l.txt"), "L");
    seed(QStringLiteral("12/Bob/x.txt"), "X");
    const QStringList before = tree();
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(
        failureOf(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), QStringLiteral("b.txt")))
            .startsWith(QStringLiteral("Exception: Already exists")));
    QVERIFY(failureOf(drive->updateFolder(now, QStringLiteral("12/Ann/Scans"), QString(),
                                          QStringLiteral("Labs")))
                .startsWith(QStringLiteral("Exception: Already exists")));
    QVERIFY(failureOf(drive->renamePatientFolder(true, QStringLiteral("12/Bob"),
                                                 QStringLiteral("12/Ann")))
                .startsWith(QStringLiteral("Exception: Already exists")));
    QCOMPARE(tree(), before);
    // A real rename goes through.
    test::await(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), QStringLiteral("c.txt")));
    QVERIFY(tree().contains(QStringLiteral("Ann/c.txt=A")));
    QVERIFY(!tree().contains(QStringLiteral("Ann/a.txt=A")));
  }

  // The folder's name changes only in case: every file stays.
  void caseOnlyFolderRename_data() { bothBackends(); }
  void caseOnlyFolderRename() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/Scans/.keep"), QByteArray());
    seed(QStringLiteral("12/Ann/Scans/a.txt"), "A");
    seed(QStringLiteral("12/Ann/Scans/deep/b.txt"), "B");
    test::await(drive->updateFolder(QDateTime::currentDateTime(), QStringLiteral("12/Ann/Scans"),
                                    QStringLiteral("#123456"), QStringLiteral("scans")));
    QStringList expected = {"Ann/scans/.keep", "Ann/scans/a.txt=A", "Ann/scans/deep/b.txt=B"};
    if (backend == StorageBackend::device)
      expected.insert(1, QStringLiteral("Ann/scans/.meta.json"));
    QCOMPARE(tree(), expected);
  }

  // A move copies, then deletes only what arrived; a partial move fails.
  void partialCloudMoveKeepsWhatWasNotCopied() {
    useBackend(StorageBackend::cloud);
    seed(QStringLiteral("12/Ann/Scans/a.txt"), "A");
    seed(QStringLiteral("12/Ann/Scans/b.txt"), "B");
    seed(QStringLiteral("12/Ann/Scans/c.txt"), "C");
    test::StorageStandIn::Failure broken;
    broken.operation = test::StorageStandIn::kDownload;
    broken.name = QStringLiteral("12/Ann/Scans/b.txt");
    broken.status = 500;
    fx->storage.addFailure(broken);
    test::LogCapture log;
    const QString failure =
        failureOf(drive->updateFolder(QDateTime::currentDateTime(), QStringLiteral("12/Ann/Scans"),
                                      QString(), QStringLiteral("Labs")));
    QCOMPARE(failure,
             QStringLiteral("Exception: Moved 2 of 3 files; not moved: 12/Ann/Scans/b.txt"));
    QCOMPARE(tree(), QStringList({"Ann/Labs/.keep", "Ann/Labs/a.txt=A", "Ann/Labs/c.txt=C",
                                  "Ann/Scans/b.txt=B"}));
    QVERIFY(log.contains(
        QStringLiteral("Failed to copy 12/Ann/Scans/b.txt: Exception: Storage download HTTP 500")));
    QVERIFY(log.contains(QStringLiteral("updateFolder error: Exception: Moved 2 of 3 files")));
    // The content type travels with the object.
    QCOMPARE(fx->storage.objectMetadata(QStringLiteral("12/Ann/Labs/a.txt"))
                 .value("contentType")
                 .toString(),
             QStringLiteral("text/plain"));
  }

  void folderUpdates_data() { bothBackends(); }
  void folderUpdates() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    const QDateTime first(QDate(2024, 1, 1), QTime(1, 0));
    const QDateTime second(QDate(2024, 2, 2), QTime(2, 0));
    test::await(drive->createFolder(first, QStringLiteral("12/Ann"), QStringLiteral("#111111"),
                                    QStringLiteral("Scans")));
    seed(QStringLiteral("12/Ann/Scans/a.txt"), "A");
    fx->storage.resetCounts();
    // The same name: the marker (and description) again, nothing copied.
    test::await(drive->updateFolder(second, QStringLiteral("12/Ann/Scans"),
                                    QStringLiteral("#222222"), QStringLiteral("Scans")));
    QCOMPARE(fx->storage.requestCount("download"), 0);
    test::await(drive->updateFolder(second, QStringLiteral("12/Ann/Scans/"),
                                    QStringLiteral("#333333"), QStringLiteral("Labs")));
    QStringList expected = {"Ann/Labs/.keep", "Ann/Labs/a.txt=A"};
    if (backend == StorageBackend::device) {
      expected.insert(1, QStringLiteral("Ann/Labs/.meta.json"));
      const QByteArray meta = readFile(fx->root() + QStringLiteral("/12/Ann/Labs/.meta.json"));
      QVERIFY2(meta.startsWith(
                   "{\"folderColor\":\"#333333\",\"modifiedTime\":\"2024-02-02T02:00:00.000\""),
               meta.constData());
    }
    QCOMPARE(tree(), expected);
    test::await(drive->deleteFolder(QStringLiteral("12/Ann/Labs")));
    QCOMPARE(tree(), QStringList());
  }

  void fileDeletesAndRenames_data() { bothBackends(); }
  void fileDeletesAndRenames() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/a.txt"), "A");
    drive->cacheMetadata(QStringLiteral("12/Ann/a.txt"), CloudStorageObject());
    test::LogCapture log;
    test::await(drive->deleteFileByPath(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(!drive->metadataCache().contains(QStringLiteral("12/Ann/a.txt")));
    // Already gone: still no failure.
    test::await(drive->deleteFileByPath(QStringLiteral("12/Ann/a.txt")));
    QCOMPARE(log.lines().filter(QStringLiteral("File deleted: 12/Ann/a.txt")).size(), 2);
    QCOMPARE(tree(), QStringList());
    const QString failure =
        failureOf(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), QStringLiteral("b.txt")));
    if (backend == StorageBackend::device)
      QCOMPARE(failure, QStringLiteral("Exception: Local file not found: ") +
                            QDir::cleanPath(fx->root()) + QStringLiteral("/12/Ann/a.txt"));
    else
      QCOMPARE(failure,
               QStringLiteral("Exception: Storage metadata HTTP 404 for \"12/Ann/a.txt\""));
    QVERIFY(!drive->isLoading());
  }

  void cachePrunedByPrefix() {
    useBackend(StorageBackend::device);
    for (const char* path : {"12/Ann/a", "12/Anna/b", "12/Bob/c"})
      drive->cacheMetadata(QString::fromLatin1(path), CloudStorageObject());
    test::await(drive->deletePatients(QStringLiteral("12/Ann")));
    QCOMPARE(drive->metadataCache().keys(), QStringList({"12/Bob/c"}));
  }

  void extensions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    QTest::newRow("two dots") << "a.b.c"
                              << "a.b"
                              << "c";
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "README";
    QTest::newRow("trailing dot") << "x."
                                  << "x"
                                  << "";
  }
  void extensions() {
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    QCOMPARE(DriveProvider::removeExtension(name), base);
    QCOMPARE(DriveProvider::findExtension(name), extension);
  }

  void downloads_data() { bothBackends(); }
  void downloads() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    seed(QStringLiteral("12/Ann/a.txt"), "A content");
    QString answer = fx->scratch.filePath(QStringLiteral("saved/a.txt"));
    QDir().mkpath(QFileInfo(answer).path());
    QString suggested;
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString& method, const QCborValue& args) -> QCborValue {
                        if (method == QLatin1String("getSavePath"))
                          suggested =
                              args.toMap().value(QStringLiteral("suggestedName")).toString();
                        return answer.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(answer);
                      });
    QWidget screen;
    screen.resize(400, 300);
    test::LogCapture log;
    test::await(
        drive->downloadFile(&screen, QStringLiteral("a.txt"), QStringLiteral("12/Ann/a.txt")));
    QCOMPARE(readFile(answer), QByteArray("A content"));
    QVERIFY(log.contains(QStringLiteral("✅ File saved: ") + answer));
    auto* snack = screen.findChild<QLabel*>(QStringLiteral("driveSnackBar"));
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("File saved: a.txt"));
    delete snack;

    // Cancelled: nothing is shown.
    answer.clear();
    test::await(
        drive->downloadFile(&screen, QStringLiteral("a.txt"), QStringLiteral("12/Ann/a.txt")));
    QVERIFY(log.contains(QStringLiteral("User cancelled")));
    QVERIFY(!screen.findChild<QLabel*>(QStringLiteral("driveSnackBar")));
    QVERIFY(!drive->isLoading());

    test::await(drive->downloadFile(&screen, QStringLiteral("gone.txt"),
                                    QStringLiteral("12/Ann/gone.txt")));
    snack = screen.findChild<QLabel*>(QStringLiteral("driveSnackBar"));
    QVERIFY(snack);
    if (backend == StorageBackend::device)
      QCOMPARE(snack->text(), QStringLiteral("Download failed: Exception: File not found"));
    else
      QCOMPARE(
          snack->text(),
          QStringLiteral(
              "Download failed: Exception: Storage download HTTP 404 for \"12/Ann/gone.txt\""));
  }
};

QTEST_MAIN(DriveFoldersTest)
#include "test_drive_folders.moc"
