// Record folders, sub-folders and files in the cloud (the storage stand-in)
// and on the device (a temporary sync folder).
#include <ui_engine/ui_app.h>

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "controls/drive_file_transfers.h"
#include "controls/look/messages.h"
#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"
#include "support/test_notices.h"
#include "utils/on_worker.h"
#include "utils/shared_preferences.h"

using namespace vexo;

namespace {

using test::toastText;

// Turns a task into the text of its failure; the tests compare it with strings such as "Exception:
// Invalid path: ...".
const auto failureOf = test::failureText;

// An unreadable file gives an empty array, because readAll on an unopened QFile returns nothing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  // Parent folders are made first so that deep paths can be seeded.
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

// Puts a file into the drive of the store's backend, bypassing the store.
void seedDrive(test::DriveFixture& fx, const DriveProvider& drive, const QString& path,
               const QByteArray& bytes) {
  // Seeding bypasses the store, so no ".keep" markers appear and the tree shows only what was
  // seeded.
  if (drive.backend() == StorageBackend::cloud)
    fx.storage.putObject(path, bytes, QStringLiteral("text/plain"));
  else
    writeFile(fx.root() + QStringLiteral("/") + path, bytes);
}

QStringList driveTree(const test::DriveFixture& fx, const DriveProvider& drive,
                      const QString& below) {
  return drive.backend() == StorageBackend::cloud ? fx.cloudTree(below) : fx.deviceTree(below);
}

// Every entry below `dir` as "path" or "path=content", links shown as links.
QStringList snapshot(const QString& dir) {
  QStringList lines;
  // Hidden covers dot files. System covers links whose target is missing, which would otherwise be
  // skipped.
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString line = QDir(dir).relativeFilePath(path);
    // The link test comes before isFile, because isFile follows the link and would report the
    // target's contents.
    if (info.isSymLink())
      line += QStringLiteral(" -> ") + info.symLinkTarget();
    else if (info.isFile())
      line += QLatin1Char('=') + QString::fromUtf8(readFile(path));
    lines.append(line);
  }
  // Iteration order depends on the file system, so the lines are sorted to allow comparison.
  lines.sort();
  return lines;
}

// Awaits `task` and says when it has ended, so that a test can do other
// things while it runs.
QCoro::Task<void> markEnd(QCoro::Task<void> task, bool* ended, QString* failure) {
  // `ended` is set whether the task succeeds or fails; a failure is kept as its described text.
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    *failure = describeFailure(e);
  }
  *ended = true;
}

// Holds the first worker job of the drive until released; later jobs run
// freely. Says on which thread the held job ran.
class WorkerGate {
 public:
  WorkerGate() {
    setWorkerHook([this] {
      // exchange makes sure only the first job to reach the hook is held; every later job returns
      // at once.
      if (held_.exchange(true)) return;
      // The thread is stored before `entered_` is set. A test that sees entered() true therefore
      // also sees the thread, since both atomics use sequentially consistent order.
      thread_ = QThread::currentThread();
      entered_ = true;
      // A job on the UI thread would wait here for good: give up instead.
      released_.tryAcquire(1, 30000);
    });
  }
  // Releasing here frees a job that is still held when a test ends early, so it does not sit out
  // the 30 s timeout. The hook is then cleared so later tests run freely.
  ~WorkerGate() {
    release();
    setWorkerHook({});
  }
  bool entered() const { return entered_; }
  QThread* thread() const { return thread_; }
  void release() { released_.release(); }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> entered_{false};
  std::atomic<QThread*> thread_{nullptr};
  QSemaphore released_;
};

void bothBackends() {
  QTest::addColumn<StorageBackend>("backend");
  QTest::newRow("cloud") << StorageBackend::cloud;
  QTest::newRow("device") << StorageBackend::device;
}

}  // namespace

// The declaration lets StorageBackend be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(StorageBackend)

class DriveFoldersTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<DriveProvider> drive;

  // Each call builds a fresh store from the fixture that init() made for this test.
  void useBackend(StorageBackend backend) { drive = fx->makeDrive(backend); }
  void seed(const QString& path, const QByteArray& bytes) { seedDrive(*fx, *drive, path, bytes); }
  QStringList tree(const QString& below) const { return driveTree(*fx, *drive, below); }
  // Without an argument the tree is taken below the doctor folder, so its lines start with the
  // record name.
  QStringList tree() const { return driveTree(*fx, *drive, QStringLiteral("12")); }

 private slots:
  void init() { fx = std::make_unique<test::DriveFixture>(); }
  void cleanup() {
    // The drive is reset before the fixture, because the fixture made it.
    drive.reset();
    fx.reset();
  }

  void recordFolderLifecycle_data() { bothBackends(); }
  void recordFolderLifecycle() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    // Leading and trailing spaces are trimmed, and "/" and "\" become "_", which gives
    // "Ann_Lee_x".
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
    // On the device the description sorts between ".keep" and "scans", so it goes in at index 1.
    if (!meta.isEmpty()) expected.insert(1, meta);
    QCOMPARE(tree(), expected);

    // The content seeded under the old name must follow the record to "Bob".
    test::await(
        drive->renamePatientFolder(true, QStringLiteral("12/Bob"), QStringLiteral("12/Ann_Lee_x")));
    expected.replaceInStrings(QStringLiteral("Ann_Lee_x/"), QStringLiteral("Bob/"));
    QCOMPARE(tree(), expected);

    test::await(drive->deletePatients(QStringLiteral("12/Bob")));
    QCOMPARE(tree(), QStringList());
    // The loading flag must be back to false after the operations end.
    QVERIFY(!drive->isLoading());
  }

  void cloudMarkers() {
    useBackend(StorageBackend::cloud);
    test::await(drive->createPatients(QStringLiteral("12"), QStringLiteral("Ann")));
    QJsonObject marker = fx->storage.objectMetadata(QStringLiteral("12/Ann/.keep"));
    QCOMPARE(marker.value("size").toString(), QStringLiteral("0"));
    QCOMPARE(marker.value("contentType").toString(), QStringLiteral("text/plain"));
    // A folder made in the folder dialog: one zero byte; the parent may
    // come with a trailing slash.
    test::await(drive->createFolder(QDateTime::currentDateTime(), QStringLiteral("12/Ann/"),
                                    QStringLiteral("#112233"), QStringLiteral("Scans")));
    // A folder made in the dialog gets a marker holding one zero byte, while the record marker
    // above is empty. The trailing slash on the parent does not change the path.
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
    // The 6 ms in `chosen` shows up as ".006" in modifiedTime, and the keys keep this order.
    QVERIFY2(meta.startsWith("{\"folderColor\":\"#112233\",\"modifiedTime\":\"2024-03-05T09:08:07."
                             "006\",\"updatedAt\":\""),
             meta.constData());

    // A record folder's description is merged, keys kept in place.
    const QString record = fx->root() + QStringLiteral("/12/Ann/.meta.json");
    writeFile(record, "{\"folderColor\":\"#abcdef\",\"patient_name\":\"Old\",\"extra\":1}");
    test::await(drive->updatePatients(QStringLiteral("Flu"), QStringLiteral("12/Ann"),
                                      QStringLiteral("Ann")));
    QByteArray merged = readFile(record);
    // Keys already present stay in their places and patient_name is overwritten in place; disease
    // and updated_at are added at the end.
    QVERIFY2(merged.startsWith("{\"folderColor\":\"#abcdef\",\"patient_name\":\"Ann\",\"extra\":1,"
                               "\"disease\":\"Flu\",\"updated_at\":\""),
             merged.constData());
    // A description that does not parse is replaced with a fresh object, and an empty disease is
    // written as "".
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
    // The eight paths for each backend give sixteen rows.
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
    // The sentinel sits in scratch, outside the drive root, so a write or delete that escaped the
    // root would show up there.
    const QString sentinel = fx->scratch.filePath(QStringLiteral("outside/keep.txt"));
    writeFile(sentinel, "keep");
    // The whole root is captured, including the other doctor's folder "13".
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
    // "12" is a valid parent and name, so these calls with it are left out.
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
    // Scratch must hold only "outside"; any other new entry beside it means something escaped the
    // root.
    QCOMPARE(QDir(fx->scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"outside"}));
  }

  // A full path where a drive path is expected is refused, not made
  // relative.
  void absoluteParentIsRefused_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::addColumn<QString>("parent");
    for (const auto& [label, backend] :
         {std::pair{"cloud", StorageBackend::cloud}, std::pair{"device", StorageBackend::device}}) {
      // The four rows cover a leading slash, a trailing slash, backslashes and a drive letter.
      for (const char* parent : {"/12/Ann", "/12/Ann/", "\\12\\Ann", "C:/12/Ann"})
        QTest::newRow(qPrintable(
            QStringLiteral("%1 %2").arg(QString::fromLatin1(label), QString::fromLatin1(parent))))
            << backend << QString::fromLatin1(parent);
    }
  }
  void absoluteParentIsRefused() {
    QFETCH(StorageBackend, backend);
    QFETCH(QString, parent);
    useBackend(backend);
    const QString failure = failureOf(drive->createFolder(
        QDateTime::currentDateTime(), parent, QStringLiteral("#112233"), QStringLiteral("Scans")));
    // The message quotes the parent exactly as it was given.
    QCOMPARE(failure, QStringLiteral("Exception: Invalid path: \"%1\"").arg(parent));
    // Nothing at all may be created in the root.
    QCOMPARE(tree(QString()), QStringList());
    QVERIFY(!drive->isLoading());
  }

  // A link planted at the last component of a file that the drive writes
  // or reads: the operation is refused, the link stays as it is, and
  // nothing outside the root is created or changed.
  void linksAtTheLastComponentAreNotFollowed_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target");
    // Five operations times three link targets give fifteen rows.
    for (const char* operation :
         {"upload", "createFolder", "updateFolder", "updatePatients", "createPatients"})
      for (const char* target : {"file", "dangling", "folder"})
        QTest::newRow(
            qPrintable(QStringLiteral("%1 to %2")
                           .arg(QString::fromLatin1(operation), QString::fromLatin1(target))))
            << QString::fromLatin1(operation) << QString::fromLatin1(target);
  }
  void linksAtTheLastComponentAreNotFollowed() {
    QFETCH(QString, operation);
    QFETCH(QString, target);
    useBackend(StorageBackend::device);
    const QString outside = fx->scratch.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/file.txt"), "[\"outside\"]");
    writeFile(outside + QStringLiteral("/folder/inner.txt"), "inner");
    const QString pointsTo = outside + (target == QLatin1String("file")       ? "/file.txt"
                                        : target == QLatin1String("dangling") ? "/missing.txt"
                                                                              : "/folder");
    // The root is cleaned, because the expected message at the comparison below is built from
    // `link`.
    const QString ann = QDir::cleanPath(fx->root()) + QStringLiteral("/12/Ann");
    const QString scans = ann + QStringLiteral("/Scans");
    // The markers make Ann and Scans exist as folders before the link is placed.
    writeFile(scans + QStringLiteral("/.keep"), QByteArray());
    writeFile(ann + QStringLiteral("/.keep"), QByteArray());
    // Each operation writes or reads a different last component, and the link is placed exactly
    // there.
    const QString link =
        operation == QLatin1String("upload")           ? ann + QStringLiteral("/x.pdf")
        : operation == QLatin1String("updatePatients") ? ann + QStringLiteral("/.meta.json")
        : operation == QLatin1String("createPatients") ? ann + QStringLiteral("/.keep")
                                                       : scans + QStringLiteral("/.meta.json");
    // For createPatients the link replaces the ".keep" just written; QFile::link fails when the
    // path already exists.
    QFile::remove(link);
    QVERIFY(QFile::link(pointsTo, link));
    const QStringList before = snapshot(outside);

    const QDateTime now = QDateTime::currentDateTime();
    const QString color = QStringLiteral("#112233");
    QString failure;
    if (operation == QLatin1String("upload")) {
      // Upload failures only reach the log, so the failure text is taken from the log line with
      // its prefix removed.
      test::LogCapture log;
      drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("x.pdf"),
                                       fx->localFile("x.pdf", "PDF"));
      QTRY_VERIFY(!log.lines().filter(QStringLiteral("Upload failed for x.pdf: ")).isEmpty());
      failure = log.lines().filter(QStringLiteral("Upload failed for x.pdf: ")).first();
      failure.remove(QStringLiteral("Upload failed for x.pdf: "));
    } else if (operation == QLatin1String("createFolder")) {
      failure = failureOf(
          drive->createFolder(now, QStringLiteral("12/Ann"), color, QStringLiteral("Scans")));
    } else if (operation == QLatin1String("updateFolder")) {
      failure = failureOf(
          drive->updateFolder(now, QStringLiteral("12/Ann/Scans"), color, QStringLiteral("Scans")));
    } else if (operation == QLatin1String("updatePatients")) {
      failure = failureOf(drive->updatePatients(QStringLiteral("Flu"), QStringLiteral("12/Ann"),
                                                QStringLiteral("Ann")));
    } else {
      failure = failureOf(drive->createPatients(QStringLiteral("12"), QStringLiteral("Ann")));
    }
    QCOMPARE(failure, QStringLiteral("Exception: Invalid path: \"%1\"").arg(link));
    QCOMPARE(snapshot(outside), before);
    // The link must still point at the same target.
    QCOMPARE(QFileInfo(link).symLinkTarget(), pointsTo);
    QVERIFY(!drive->isLoading());
  }

  // Deletes, moves and listings of the device tree run on a worker: the
  // event loop keeps turning while they are held, and the result arrives
  // once they are let go.
  void deviceTreeWorkLeavesTheEventLoopFree_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    // Each row gives the tree expected after the operation; the two listings leave the tree
    // unchanged.
    QTest::newRow("delete record") << "deletePatients" << QStringList{"Bob/b.txt=B"};
    QTest::newRow("move record") << "renamePatientFolder"
                                 << QStringList{"Bob/b.txt=B", "Eve/.keep", "Eve/Scans/a.txt=A"};
    QTest::newRow("move folder") << "updateFolder"
                                 << QStringList{"Ann/Labs/.keep", "Ann/Labs/.meta.json",
                                                "Ann/Labs/a.txt=A", "Bob/b.txt=B"};
    QTest::newRow("delete folder") << "deleteFolder" << QStringList{"Bob/b.txt=B"};
    QTest::newRow("list files") << "filesInFolderDesktop"
                                << QStringList{"Ann/Scans/a.txt=A", "Bob/b.txt=B"};
    QTest::newRow("list folders") << "folderInPatientsDesktop"
                                  << QStringList{"Ann/Scans/a.txt=A", "Bob/b.txt=B"};
  }
  void deviceTreeWorkLeavesTheEventLoopFree() {
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    useBackend(StorageBackend::device);
    seed(QStringLiteral("12/Ann/Scans/a.txt"), "A");
    seed(QStringLiteral("12/Bob/b.txt"), "B");
    drive->updatePage(1, QStringLiteral("12"));
    // The gate is in place before the task starts, so the operation's first worker job is the one
    // held.
    WorkerGate gate;
    QCoro::Task<void> task = [&]() -> QCoro::Task<void> {
      const QDateTime now = QDateTime::currentDateTime();
      if (operation == QLatin1String("deletePatients"))
        return drive->deletePatients(QStringLiteral("12/Ann"));
      if (operation == QLatin1String("renamePatientFolder"))
        return drive->renamePatientFolder(true, QStringLiteral("12/Eve"), QStringLiteral("12/Ann"));
      if (operation == QLatin1String("updateFolder"))
        return drive->updateFolder(now, QStringLiteral("12/Ann/Scans"), QString(),
                                   QStringLiteral("Labs"));
      if (operation == QLatin1String("deleteFolder"))
        return drive->deleteFolder(QStringLiteral("12/Ann"));
      if (operation == QLatin1String("filesInFolderDesktop"))
        return drive->filesInFolderDesktop(QStringLiteral("12/Ann/Scans"));
      return drive->folderInPatientsDesktop(QStringLiteral("12"));
    }();
    bool ended = false;
    QString failure;
    markEnd(std::move(task), &ended, &failure);
    QTRY_VERIFY(gate.entered());
    // The held job must have run on a thread other than the UI thread.
    QVERIFY(gate.thread() != QThread::currentThread());
    // The UI thread is free while the job is held.
    bool ticked = false;
    // A zero-delay timer fires only if the event loop turns while the job is blocked.
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    // The operation cannot end while its job is held.
    QVERIFY(!ended);
    gate.release();
    QTRY_VERIFY(ended);
    QCOMPARE(failure, QString());
    QCOMPARE(tree(), expected);
    if (operation == QLatin1String("filesInFolderDesktop")) {
      QVERIFY(drive->files());
      // Only a.txt lies in Scans, so the listing holds exactly one file.
      QCOMPARE(drive->files()->size(), 1);
      QCOMPARE(drive->files()->first()->path, QStringLiteral("12/Ann/Scans/a.txt"));
    }
    if (operation == QLatin1String("folderInPatientsDesktop")) {
      QVERIFY(drive->folders());
      QStringList paths;
      for (const StorageFolder& folder : *drive->folders()) paths.append(folder.path);
      paths.sort();
      QCOMPARE(paths, QStringList({"12/Ann", "12/Bob"}));
    }
    QVERIFY(!drive->isLoading());
  }

  // Listings may end out of order: a result that ends after a newer one
  // does not replace it.
  void lateListingDoesNotReplaceANewerOne() {
    useBackend(StorageBackend::device);
    seed(QStringLiteral("12/Ann/a.txt"), "A");
    seed(QStringLiteral("12/Bob/b.txt"), "B");
    seed(QStringLiteral("12/Bob/Labs/l.txt"), "L");
    WorkerGate gate;
    bool oldEnded = false;
    QString failure;
    // The listing of Ann is held on the worker while a newer listing of Bob runs.
    markEnd(drive->filesInFolderDesktop(QStringLiteral("12/Ann")), &oldEnded, &failure);
    QTRY_VERIFY(gate.entered());
    test::await(drive->listFilesInFolder(QStringLiteral("12/Bob")));
    QCOMPARE(drive->files()->first()->path, QStringLiteral("12/Bob/b.txt"));
    gate.release();
    QTRY_VERIFY(oldEnded);
    // Bob holds only b.txt directly (l.txt is inside Labs), so one entry shows that the older Ann
    // result was dropped.
    QCOMPARE(drive->files()->size(), 1);
    QCOMPARE(drive->files()->first()->path, QStringLiteral("12/Bob/b.txt"));

    // The same for the folder listing.
    WorkerGate folderGate;
    oldEnded = false;
    markEnd(drive->folderInPatientsDesktop(QStringLiteral("12/Ann")), &oldEnded, &failure);
    QTRY_VERIFY(folderGate.entered());
    test::await(drive->folderInPatientsDesktop(QStringLiteral("12/Bob")));
    folderGate.release();
    QTRY_VERIFY(oldEnded);
    QCOMPARE(drive->folders()->size(), 1);
    // Bob's only folder is Labs.
    QCOMPARE(drive->folders()->first().path, QStringLiteral("12/Bob/Labs"));
    QCOMPARE(failure, QString());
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
    // A file, a folder and a record are each renamed onto an existing sibling, and each must fail
    // with nothing changed.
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
    // The deep file checks that the whole subtree moves when only the case of the name changes.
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
    // The download of b.txt fails with 500, so only a.txt and c.txt can be copied.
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
    // Only the copied files are deleted from Scans; b.txt stays where it was, and the new folder
    // gets its marker.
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
    // Counts are reset so that only the same-name update below is measured.
    fx->storage.resetCounts();
    // The same name: the marker (and description) again, nothing copied.
    test::await(drive->updateFolder(second, QStringLiteral("12/Ann/Scans"),
                                    QStringLiteral("#222222"), QStringLiteral("Scans")));
    // Keeping the same name rewrites only the marker (and description), so nothing is downloaded.
    QCOMPARE(fx->storage.requestCount("download"), 0);
    // The trailing slash on the folder path is accepted.
    test::await(drive->updateFolder(second, QStringLiteral("12/Ann/Scans/"),
                                    QStringLiteral("#333333"), QStringLiteral("Labs")));
    QStringList expected = {"Ann/Labs/.keep", "Ann/Labs/a.txt=A"};
    if (backend == StorageBackend::device) {
      expected.insert(1, QStringLiteral("Ann/Labs/.meta.json"));
      const QByteArray meta = readFile(fx->root() + QStringLiteral("/12/Ann/Labs/.meta.json"));
      // The description carries the second update's color and time.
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
    // A cache entry is inserted so that its removal on delete can be checked.
    drive->cacheMetadata(QStringLiteral("12/Ann/a.txt"), CloudStorageObject());
    test::LogCapture log;
    test::await(drive->deleteFileByPath(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(!drive->metadataCache().contains(QStringLiteral("12/Ann/a.txt")));
    // Already gone: still no failure.
    test::await(drive->deleteFileByPath(QStringLiteral("12/Ann/a.txt")));
    // Both deletes log success, the second one included, even though the file was already gone.
    QCOMPARE(log.lines().filter(QStringLiteral("File deleted: 12/Ann/a.txt")).size(), 2);
    QCOMPARE(tree(), QStringList());
    const QString failure =
        failureOf(drive->updateFileName(QStringLiteral("12/Ann/a.txt"), QStringLiteral("b.txt")));
    // The error depends on the backend: a missing local file, or a 404 from the metadata request.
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
    // Pruning goes by string prefix, so "12/Anna/b" is removed along with "12/Ann/a" and only
    // Bob's entry remains.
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
    // With no dot, the whole name counts as the extension; a trailing dot gives an empty
    // extension.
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
                        // A null answer is how the dialog reports that the user cancelled.
                        return answer.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(answer);
                      });
    // A long toast duration keeps the toast on screen until it is read.
    messages::toastDurationMs() = 60000;
    ui::Navigator nav;
    nav.resize(400, 300);
    nav.show();
    // The toast needs a screen pushed on a shown navigator to appear on.
    auto* screen = new QWidget;
    nav.push(screen);
    test::LogCapture log;
    test::await(
        downloadDriveFile(*drive, screen, QStringLiteral("a.txt"), QStringLiteral("12/Ann/a.txt")));
    QCOMPARE(readFile(answer), QByteArray("A content"));
    QVERIFY(log.contains(QStringLiteral("✅ File saved: ") + answer));
    QCOMPARE(toastText(nav), QStringLiteral("File saved: a.txt"));
    // The toasts are deleted so the next check starts with none.
    for (QWidget* toast : nav.findChildren<QWidget*>(QStringLiteral("AppToast"))) delete toast;

    // Cancelled: nothing is shown.
    answer.clear();
    test::await(
        downloadDriveFile(*drive, screen, QStringLiteral("a.txt"), QStringLiteral("12/Ann/a.txt")));
    QVERIFY(log.contains(QStringLiteral("User cancelled")));
    QCOMPARE(toastText(nav), QString());
    QVERIFY(!drive->isLoading());

    // The file does not exist, so the download fails and shows a toast.
    test::await(downloadDriveFile(*drive, screen, QStringLiteral("gone.txt"),
                                  QStringLiteral("12/Ann/gone.txt")));
    if (backend == StorageBackend::device)
      QCOMPARE(toastText(nav), QStringLiteral("Download failed: Exception: File not found"));
    else
      QCOMPARE(
          toastText(nav),
          QStringLiteral(
              "Download failed: Exception: Storage download HTTP 404 for \"12/Ann/gone.txt\""));
    QVERIFY(!drive->isLoading());
  }

  // The saved file's folder is shown through the URL-launching plug-in,
  // which the download does not wait for: it ends while the plug-in has not
  // answered yet.
  void fileManagerIsNotWaitedFor() {
    useBackend(StorageBackend::device);
    seed(QStringLiteral("12/Ann/a.txt"), "A content");
    const QString channel = QStringLiteral("vexo/browser_launch");
    QCborMap asked;
    ui::BinaryMessenger::Reply held;
    ui::BinaryMessenger::setMockPlatformHandler(
        channel, [&](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
          asked = QCborValue::fromCbor(message).toMap();
          held = std::move(reply);  // answered once the test says so
        });
    // The guard restores the default handler when the test leaves, including on an early return.
    auto restore = qScopeGuard([&] { ui::BinaryMessenger::setMockPlatformHandler(channel, {}); });
    const QString answer = fx->scratch.filePath(QStringLiteral("saved.txt"));
    test::fakeChannel(
        QStringLiteral("vexo/file_dialogs"),
        [&answer](const QString&, const QCborValue&) -> QCborValue { return answer; });
    test::LogCapture log;
    test::await(downloadDriveFile(*drive, nullptr, QStringLiteral("a.txt"),
                                  QStringLiteral("12/Ann/a.txt")));
    // The download has ended; the plug-in has not answered yet.
    QCOMPARE(readFile(answer), QByteArray("A content"));
    // The handler may run only after the download has ended, so the test waits for it.
    QTRY_VERIFY(bool(held));
    QCOMPARE(asked.value(QStringLiteral("method")).toString(), QStringLiteral("showInFolder"));
    QCOMPARE(asked.value(QStringLiteral("args")).toMap().value(QStringLiteral("path")).toString(),
             answer);
    QVERIFY(!log.contains(QStringLiteral("✅ File opened on desktop")));
    // Once the reply succeeds, the download's follow-up logs that the file was opened.
    held(ui::encodeSuccess(true));
    QTRY_VERIFY(log.contains(QStringLiteral("✅ File opened on desktop")));
  }
};

QTEST_MAIN(DriveFoldersTest)
#include "test_drive_folders.moc"
