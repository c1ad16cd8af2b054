// The upload queue, the image and grid-file uploads and the avatar upload.
#include <QCborArray>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

#include "controls/drive_file_transfers.h"
#include "drive/drive_fixture.h"
#include "services/storage/image_upload.h"
#include "utils/exception.h"
#include "utils/shared_preferences.h"

using namespace vexo;
using namespace std::chrono_literals;

namespace {

// Used below as the text a task fails with; the grid-file checks compare it with the exception
// text or test that it is not empty.
const auto failureOf = test::failureText;

// Gives the whole file; if the file cannot be opened the result is empty, because the open result
// is not checked.
QByteArray readFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Records every status and progress value of the items the store queues.
struct QueueWatcher {
  // On each change signal the queue is scanned. An item is handled only the first time it is seen:
  // its current status starts its list, and later status and progress signals are appended under
  // its name. Items with the same name therefore share one list. Every connection uses `context`
  // as receiver, so all of them end when the watcher is destroyed and no lambda runs on a dead
  // watcher.
  explicit QueueWatcher(DriveProvider& drive) {
    QObject::connect(&drive, &DriveProvider::changed, &context, [this, &drive] {
      for (UploadQueueItem* item : drive.uploadQueue()) {
        // Without this check, every later change signal would connect the same item again and
        // record each status more than once.
        if (seen.contains(item)) continue;
        seen.append(item);
        const QString name = item->name();
        // Storing the status at first sight is what puts "pending" at the head of each recorded
        // list that the tests compare.
        statuses[name].append(item->status());
        QObject::connect(item, &UploadQueueItem::statusChanged, &context,
                         [this, name](const QString& status) { statuses[name].append(status); });
        QObject::connect(item, &UploadQueueItem::progressChanged, &context,
                         [this, name](double value) { progress[name].append(value); });
      }
    });
  }
  // Receiver for all the watcher's connections; destroying it disconnects them.
  QObject context;
  QList<UploadQueueItem*> seen;
  QMap<QString, QStringList> statuses;
  QMap<QString, QList<double>> progress;
};

// True once no worker runs and no item is queued. The condition is checked while events are
// processed, for at most 10 s; on timeout it is false, and the callers' QVERIFY turns that into a
// failure.
bool drained(const DriveProvider& drive) {
  return QTest::qWaitFor(
      [&drive] { return !drive.isProcessingQueue() && drive.uploadQueue().isEmpty(); }, 10000);
}

}  // namespace

// Needed so that StorageBackend can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(vexo::StorageBackend)

class DriveUploadsTest : public QObject {
  Q_OBJECT

 private:
  // A new fixture is made by init for every test and released in cleanup.
  std::unique_ptr<test::DriveFixture> fx;
  // Built for one backend by useBackend, or directly by the tests that need a drive without the
  // fixture's setup.
  std::unique_ptr<DriveProvider> drive;
  // Every back-off the queue asked for, in order; cleared by init.
  QList<std::chrono::milliseconds> waits;

  // Replaces the retry delay with one that records the asked wait and sleeps 0 ms. Retries then
  // run at once, and the tests can still compare the back-off values. A test that sets its own
  // delay afterwards, as the drop test does, overrides this one.
  void useBackend(StorageBackend backend) {
    drive = fx->makeDrive(backend);
    drive->setRetryDelay([this](std::chrono::milliseconds wait) {
      waits.append(wait);
      return QCoro::sleepFor(0ms);
    });
  }

 private slots:
  // Fresh fixture and an empty wait list for each test, so nothing carries over from the last
  // test.
  void init() {
    fx = std::make_unique<test::DriveFixture>();
    waits.clear();
  }
  // The drive goes before the fixture that created it.
  void cleanup() {
    drive.reset();
    fx.reset();
  }

  // Three picked files: queued in the dialog's order, one worker.
  void pickedFilesGoUpInOrder() {
    useBackend(StorageBackend::cloud);
    const QStringList picked = {fx->localFile("a.pdf", "AAAA"), fx->localFile("b.txt", "B"),
                                fx->localFile("c", "C")};
    // The file dialog channel answers with the three paths in this order; the queue must keep that
    // order.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString&, const QCborValue&) -> QCborValue {
                        return QCborArray::fromStringList(picked);
                      });
    QueueWatcher watcher(*drive);
    int workers = 0;
    // Counts worker starts. `busy` holds the last seen state, so only a change from idle to
    // processing counts. One start for three files means a single worker took them all in turn.
    connect(drive.get(), &DriveProvider::changed, this, [&, busy = false]() mutable {
      if (drive->isProcessingQueue() && !busy) ++workers;
      busy = drive->isProcessingQueue();
    });
    // All three items are queued by the time the pick returns, so the watcher has seen them before
    // the queue drains.
    test::await(uploadPickedFiles(*drive, nullptr, QStringLiteral("12/Ann")));
    QCOMPARE(watcher.seen.size(), 3);
    QVERIFY(drained(*drive));
    QCOMPARE(workers, 1);
    // Puts happen in the dialog's order under the chosen folder.
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/a.pdf", "12/Ann/b.txt", "12/Ann/c"}));
    for (const char* name : {"a.pdf", "b.txt", "c"})
      QCOMPARE(watcher.statuses.value(name), QStringList({"pending", "uploading", "completed"}));
    QCOMPARE(watcher.progress.value("a.pdf").last(), 1.0);
    // At least one report at the halfway point of the 4-byte file, besides the final 1.0.
    QVERIFY(watcher.progress.value("a.pdf").contains(0.5));
    // Content type by extension, none when unknown; the upload time in UTC.
    QCOMPARE(fx->putArguments.at(0).value("contentType").toString(),
             QStringLiteral("application/pdf"));
    // The third put is "c", which has no extension, so no content type is sent.
    QVERIFY(fx->putArguments.at(2).value("contentType").isNull());
    // The pattern needs a four-digit year, milliseconds and a trailing Z, as in
    // YYYY-MM-DDTHH:MM:SS.mmmZ.
    const QString modified =
        fx->putArguments.at(0).value("customMetadata").toMap().value("modifiedTime").toString();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
            .match(modified)
            .hasMatch(),
        qPrintable(modified));
    // The stored object holds exactly the bytes of the picked file.
    QCOMPARE(fx->storage.objectBytes(QStringLiteral("12/Ann/b.txt")), QByteArray("B"));
  }

  void failedPutsAreRetried() {
    useBackend(StorageBackend::cloud);
    QueueWatcher watcher(*drive);
    test::LogCapture log;
    // The first two puts fail and the third succeeds: three puts, two waits, two retry log lines.
    fx->putFailuresLeft = 2;
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "AAAA"));
    QVERIFY(drained(*drive));
    QCOMPARE(watcher.statuses.value("a.txt").last(), QStringLiteral("completed"));
    // The wait grows by 2 s per retry: 2 s before the first retry, 4 s before the second.
    QCOMPARE(waits, QList<std::chrono::milliseconds>({2000ms, 4000ms}));
    QVERIFY(log.contains(QStringLiteral("Retry 1/3 for a.txt")));
    QVERIFY(log.contains(QStringLiteral("Retry 2/3 for a.txt")));
    // A third retry would mean the third try had failed too.
    QVERIFY(!log.contains(QStringLiteral("Retry 3/3")));
    QCOMPARE(fx->putPaths.size(), 3);
    // Each try starts its progress from the beginning.
    QCOMPARE(watcher.progress.value("a.txt").count(0.0), 2);
  }

  void afterFourFailuresTheItemFailsAndTheNextGoes() {
    useBackend(StorageBackend::cloud);
    QueueWatcher watcher(*drive);
    test::LogCapture log;
    // Four failures use up the first try and all three retries. The item fails, and b.txt, queued
    // behind it, is still uploaded.
    fx->putFailuresLeft = 4;
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "A"));
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("b.txt"),
                                     fx->localFile("b.txt", "B"));
    QVERIFY(drained(*drive));
    // The third wait is one more 2 s step: 6 s.
    QCOMPARE(waits, QList<std::chrono::milliseconds>({2000ms, 4000ms, 6000ms}));
    QCOMPARE(log.lines().filter(QStringLiteral("Retry ")),
             QStringList({"Retry 1/3 for a.txt", "Retry 2/3 for a.txt", "Retry 3/3 for a.txt"}));
    QVERIFY(log.contains(QStringLiteral("Upload failed for a.txt: Exception: network down")));
    // Retries add no status: the item goes from uploading straight to failed.
    QCOMPARE(watcher.statuses.value("a.txt"), QStringList({"pending", "uploading", "failed"}));
    QCOMPARE(watcher.statuses.value("b.txt").last(), QStringLiteral("completed"));
    // A failed upload leaves no object behind.
    QVERIFY(!fx->storage.hasObject(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(fx->storage.hasObject(QStringLiteral("12/Ann/b.txt")));
  }

  // Only failures that may pass are tried again, after a bounded back-off;
  // a refusal or a file that cannot be read is reported after one attempt.
  void onlyTemporaryFailuresAreRetried_data() {
    // The error code the fixture's failing puts report.
    QTest::addColumn<QString>("code");
    // The message of that error, which decides, with the code, whether the failure is retried.
    QTest::addColumn<QString>("message");
    // When set, the local file does not exist and no put is made to fail.
    QTest::addColumn<bool>("fileMissing");
    // Puts expected: 4 is one try plus three retries, 1 means no retry.
    QTest::addColumn<int>("attempts");
    QTest::newRow("unreachable") << "retry-limit-exceeded"
                                 << "The storage service could not be reached: reset" << false << 4;
    QTest::newRow("503") << "unknown"
                         << "HTTP 503: Service unavailable" << false << 4;
    QTest::newRow("429") << "unknown"
                         << "HTTP 429: Too many requests" << false << 4;
    QTest::newRow("403") << "unauthorized"
                         << "HTTP 403: Permission denied." << false << 1;
    QTest::newRow("404") << "object-not-found"
                         << "HTTP 404: Not Found." << false << 1;
    QTest::newRow("400") << "unknown"
                         << "HTTP 400: Bad request" << false << 1;
    // No put is set to fail here, but the unreadable file still ends the item after one recorded
    // attempt.
    QTest::newRow("missing local file") << ""
                                        << "" << true << 1;
  }
  void onlyTemporaryFailuresAreRetried() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, fileMissing);
    QFETCH(int, attempts);
    useBackend(StorageBackend::cloud);
    // With a 5 ms base the back-offs are 5, 10 and 15 ms.
    drive->setRetryBackoffBase(5ms);
    QueueWatcher watcher(*drive);
    test::LogCapture log;
    fx->putErrorCode = code;
    fx->putErrorMessage = message;
    // Ten failures outlast all retries, so a retried item still ends failed. The missing-file row
    // needs none.
    fx->putFailuresLeft = fileMissing ? 0 : 10;
    const QString local = fileMissing ? fx->scratch.filePath(QStringLiteral("gone.txt"))
                                      : fx->localFile(QStringLiteral("a.txt"), "A");
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"), local);
    QVERIFY(drained(*drive));
    QCOMPARE(fx->putPaths.size(), attempts);
    QCOMPARE(watcher.statuses.value("a.txt").last(), QStringLiteral("failed"));
    const QList<std::chrono::milliseconds> backoff = {5ms, 10ms, 15ms};
    // Four attempts leave three waits, {5, 10, 15} ms; one attempt leaves none, since mid(0, 0) is
    // empty.
    QCOMPARE(waits, backoff.mid(0, attempts - 1));
    // One "Retry " log line for each wait.
    QCOMPARE(log.lines().filter(QStringLiteral("Retry ")).size(), attempts - 1);
    QVERIFY(!fx->storage.hasObject(QStringLiteral("12/Ann/a.txt")));
  }

  // Signing out while an upload waits for its retry: it is never sent again.
  void droppedUploadIsNeverSentAgain() {
    useBackend(StorageBackend::cloud);
    test::FakeSecretStore secrets;
    // The retry's wait ends when the gate fires: not before the test opens it.
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    int waiting = 0;
    // The retry wait counts itself, then blocks on the gate's timeout. The item therefore stays in
    // its retry wait until the test opens the gate.
    drive->setRetryDelay([&](std::chrono::milliseconds) -> QCoro::Task<void> {
      ++waiting;
      co_await gate;
    });
    QueueWatcher watcher(*drive);
    test::LogCapture log;
    // Only the first put fails, so a retry that was sent would succeed and store the object. That
    // makes a stray send visible.
    fx->putFailuresLeft = 1;
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "A"));
    // Signing out starts only once the item is in its retry wait.
    QTRY_COMPARE(waiting, 1);
    // Drops the queue, then awaits the cancel of the running upload. Both finish while the retry
    // still waits at the gate.
    drive->dropUploadQueue();
    test::await(drive->cancelRunningUpload());
    QVERIFY(drive->uploadQueue().isEmpty());
    // Restarting with 0 ends the wait now. The worker must then notice the drop and stop without
    // sending again.
    gate.start(0);
    QTRY_VERIFY(!drive->isProcessingQueue());
    // Only the first, failed put was ever sent.
    QCOMPARE(fx->putPaths.size(), 1);
    QVERIFY(!fx->storage.hasObject(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(log.contains(QStringLiteral("Upload dropped: a.txt")));
    QVERIFY(!watcher.statuses.value("a.txt").contains(QStringLiteral("completed")));
  }

  // A name the folder already has: the same bytes, or another file with
  // the first numbered name that is free. Sizes first; then the cloud's
  // checksum, or its bytes when it gives none.
  void aTakenNameIsChecked_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::newRow("cloud") << StorageBackend::cloud;
    QTest::newRow("device") << StorageBackend::device;
  }
  void aTakenNameIsChecked() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    const QString folder = QStringLiteral("12/Lab results");
    // Stores an existing file in the folder: as an object for the cloud backend, as a file under
    // the drive's root for the device backend. A failing QVERIFY here returns only from the
    // lambda.
    auto place = [&](const QString& name, const QByteArray& bytes) {
      if (backend == StorageBackend::cloud) {
        fx->storage.putObject(folder + QLatin1Char('/') + name, bytes);
        return;
      }
      const QString path = fx->root() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    // Writes the candidate to the same local path every time, then asks the drive how
    // lab_report.pdf would clash in the folder.
    auto check = [&](const QByteArray& bytes) {
      const QString local = fx->localFile(QStringLiteral("picked/lab_report.pdf"), bytes);
      return test::await(drive->checkUpload(folder, QStringLiteral("lab_report.pdf"), local));
    };
    using upload_clash::Clash;
    place(QStringLiteral("other.pdf"), "OTHER");
    // A different name in the folder is no clash.
    QCOMPARE(check("NEW REPORT").clash, Clash::none);

    place(QStringLiteral("lab_report.pdf"), "2.8 KB REPORT");
    // The stored file has 13 bytes and the picked one 14, so the sizes alone give
    // Clash::different. The first free numbered name is (2).
    DriveProvider::UploadCheck found = check("27.4 KB REPORT");
    QCOMPARE(found.clash, Clash::different);
    QCOMPARE(found.freeName, QStringLiteral("lab_report (2).pdf"));
    place(QStringLiteral("lab_report (2).pdf"), "X");
    // With (2) taken, the next free name is (3).
    QCOMPARE(check("27.4 KB REPORT").freeName, QStringLiteral("lab_report (3).pdf"));
    // The same size, other bytes.
    QCOMPARE(check("2.8 KB REPORX").clash, Clash::different);
    // Same length and same bytes: sameBytes.
    QCOMPARE(check("2.8 KB REPORT").clash, Clash::sameBytes);
    if (backend == StorageBackend::cloud) {
      // A service that gives no checksum: the object's bytes are compared.
      fx->storage.patchObjectMetadata(folder + QStringLiteral("/lab_report.pdf"),
                                      {{QStringLiteral("md5Hash"), QString()}});
      // Download count before the checks, so the downloads they cause can be counted.
      const int downloads = fx->storage.requestCount(test::StorageStandIn::kDownload);
      QCOMPARE(check("2.8 KB REPORT").clash, Clash::sameBytes);
      QCOMPARE(check("2.8 KB REPORX").clash, Clash::different);
      // Two same-size checks cost one download each.
      QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kDownload), downloads + 2);
      // A different size needs no download.
      QCOMPARE(check("27.4 KB REPORT").clash, Clash::different);
      // Unchanged count: the size mismatch ended the check before any download.
      QCOMPARE(fx->storage.requestCount(test::StorageStandIn::kDownload), downloads + 2);
    }
  }

  void numberedNames_data() {
    // A taken file name.
    QTest::addColumn<QString>("name");
    // The first numbered name the clash helper returns for it.
    QTest::addColumn<QString>("second");
    QTest::newRow("extension") << "lab_report.pdf"
                               << "lab_report (2).pdf";
    // Only the last dot splits off the extension.
    QTest::newRow("two dots") << "scan.2024.tar.gz"
                              << "scan.2024.tar (2).gz";
    QTest::newRow("none") << "notes"
                          << "notes (2)";
    // A name whose only dot leads counts as having no extension, so the number goes at the end.
    QTest::newRow("hidden") << ".env"
                            << ".env (2)";
  }
  void numberedNames() {
    QFETCH(QString, name);
    QFETCH(QString, second);
    // The predicate says no name is taken, so the first candidate, numbered 2, comes back.
    QCOMPARE(upload_clash::freeName(name, [](const QString&) { return false; }), second);
  }

  void deviceUploadsLandAtOnce() {
    useBackend(StorageBackend::device);
    QueueWatcher watcher(*drive);
    const QString userFile = fx->localFile("x.txt", "X");
    // A relative folder is placed under the drive's root.
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("x.txt"), userFile);
    // A full folder path (an offline page's folder) is used as it is.
    const QString absolute = fx->scratch.filePath(QStringLiteral("offline/Ann"));
    drive->enqueueLocalFileForUpload(absolute, QStringLiteral("y.txt"),
                                     fx->localFile("y.txt", "Y"));
    QVERIFY(drained(*drive));
    QCOMPARE(readFile(fx->root() + QStringLiteral("/12/Ann/x.txt")), QByteArray("X"));
    QCOMPARE(readFile(absolute + QStringLiteral("/y.txt")), QByteArray("Y"));
    // On the device backend the only progress report is the final 1.0.
    QCOMPARE(watcher.progress.value("x.txt"), QList<double>({1.0}));
    QCOMPARE(watcher.statuses.value("y.txt").last(), QStringLiteral("completed"));
    // Nothing went to the cloud.
    QVERIFY(fx->putPaths.isEmpty());
    // The user's own file stays apart from what was stored: changed
    // afterwards, the stored copy is as it was sent.
    QFile edited(userFile);
    QVERIFY(edited.open(QIODevice::Append));
    edited.write(" and more");
    edited.close();
    QCOMPARE(readFile(fx->root() + QStringLiteral("/12/Ann/x.txt")), QByteArray("X"));
  }

  // An app file whose name has become a link is neither linked nor read
  // through: nothing is stored, and the queue says it failed.
  void anAppFileThatIsALinkIsNotStored() {
#ifndef Q_OS_UNIX
    QSKIP("links need a Unix file system here");
#else
    useBackend(StorageBackend::device);
    // The target file's content is not the app's; a link to it must not make it stored.
    const QString secret = fx->localFile("secret.txt", "not the app's");
    const QString planted = fx->scratch.filePath(QStringLiteral("r.m4a"));
    // planted is a symbolic link named r.m4a that points at the secret file.
    QVERIFY(QFile::link(secret, planted));
    // An optional, so a callback that was never called stays apart from one called with false.
    std::optional<bool> stored;
    QString error;
    drive->enqueueLocalFileForUpload(
        QStringLiteral("12/Ann"), QStringLiteral("r.m4a"), planted,
        [&](bool ok, const QString& why) {
          stored = ok;
          error = why;
        },
        StorageBackend::device, UploadSource::removedOnceStored);
    QVERIFY(drained(*drive));
    QCOMPARE(stored, std::optional<bool>(false));
    QVERIFY(error.contains(QStringLiteral("a link or not a file")));
    // Nothing was written at the destination.
    QVERIFY(!QFileInfo::exists(fx->root() + QStringLiteral("/12/Ann/r.m4a")));
#endif
  }

  // The app's own file on another disk than the drive's folder cannot get a
  // second name there: it is copied, whole.
  void appFilesFromAnotherDiskAreCopied() {
#ifndef Q_OS_LINUX
    QSKIP("needs a memory file system beside the test's folder");
#else
    // A temporary folder in /dev/shm, the memory file system tried as the other disk.
    QTemporaryDir memory(QStringLiteral("/dev/shm/vexo-upload-XXXXXX"));
    struct stat there {};
    struct stat here {};
    // Skips unless /dev/shm and the drive's root are on different devices. Equal st_dev means one
    // file system, where the cross-disk path would not run.
    if (!memory.isValid() || ::stat("/dev/shm", &there) != 0 ||
        ::stat(QFile::encodeName(fx->root()).constData(), &here) != 0 ||
        there.st_dev == here.st_dev)
      QSKIP("no second file system at /dev/shm");
    useBackend(StorageBackend::device);
    const QString source = memory.filePath(QStringLiteral("r.m4a"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("recorded");
    file.close();
    bool stored = false;
    drive->enqueueLocalFileForUpload(
        QStringLiteral("12/Ann"), QStringLiteral("r.m4a"), source,
        [&stored](bool ok, const QString&) { stored = ok; }, StorageBackend::device,
        UploadSource::removedOnceStored);
    QVERIFY(drained(*drive));
    // The callback reported success.
    QVERIFY(stored);
    QCOMPARE(readFile(fx->root() + QStringLiteral("/12/Ann/r.m4a")), QByteArray("recorded"));
    // Hidden files are listed too, so any temporary or partial file left beside r.m4a would fail
    // the test.
    QCOMPARE(QDir(fx->root() + QStringLiteral("/12/Ann"))
                 .entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({QStringLiteral("r.m4a")}));
#endif
  }

  // An item goes where it was queued, whatever the switch says later; a
  // folder on this computer never becomes a cloud object name.
  void itemsKeepTheirBackend() {
    useBackend(StorageBackend::cloud);
    QueueWatcher watcher(*drive);
    test::LogCapture log;
    // The sync path is the fixture's root, so a.txt, had it gone to the device, would show under
    // fx->root().
    SharedPreferences::instance().setString(QStringLiteral("cloud_sync_path"), fx->root());
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "A"));
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("b.txt"),
                                     fx->localFile("b.txt", "B"));
    const QString absolute = fx->scratch.filePath(QStringLiteral("offline"));
    // An absolute folder, queued while the backend is still cloud.
    drive->enqueueLocalFileForUpload(absolute, QStringLiteral("c.txt"),
                                     fx->localFile("c.txt", "C"));
    // The switch is started but not awaited. The backend reads device at once, while the items
    // queued earlier drain.
    auto switching = drive->changeSwitch(true);
    QVERIFY(drive->backend() == StorageBackend::device);
    QVERIFY(drained(*drive));
    // Awaited only after the queue has drained, so the switch's task completes before the test
    // ends.
    test::await(std::move(switching));
    // Both relative items still went to the cloud after the switch.
    QCOMPARE(fx->putPaths, QStringList({"12/Ann/a.txt", "12/Ann/b.txt"}));
    QCOMPARE(watcher.statuses.value("c.txt").last(), QStringLiteral("failed"));
    QVERIFY(log.contains(QStringLiteral("Upload failed for c.txt: Exception: Not a cloud folder")));
    // Nor was a.txt written to the device folder.
    QVERIFY(!QFileInfo::exists(fx->root() + QStringLiteral("/12/Ann/a.txt")));
    // The absolute folder was not used as a device path either; the item failed instead.
    QVERIFY(!QFileInfo::exists(absolute + QStringLiteral("/c.txt")));
  }

  void replacedObjectLeavesTheMetadataCache() {
    useBackend(StorageBackend::cloud);
    // Two cached entries in one folder; only the one whose object the upload replaces must go.
    drive->cacheMetadata(QStringLiteral("12/Ann/a.txt"), CloudStorageObject());
    drive->cacheMetadata(QStringLiteral("12/Ann/other.txt"), CloudStorageObject());
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "A"));
    QVERIFY(drained(*drive));
    QVERIFY(!drive->metadataCache().contains(QStringLiteral("12/Ann/a.txt")));
    QVERIFY(drive->metadataCache().contains(QStringLiteral("12/Ann/other.txt")));
  }

  // The drained queue reloads the shown folder by the listing that opening
  // the folder uses: the same files show after the upload as on reopening.
  void drainedQueueReloadsTheShownFolder_data() {
    QTest::addColumn<StorageBackend>("backend");
    QTest::newRow("cloud") << StorageBackend::cloud;
    QTest::newRow("device") << StorageBackend::device;
  }
  void drainedQueueReloadsTheShownFolder() {
    QFETCH(StorageBackend, backend);
    useBackend(backend);
    // Makes 12/Ann the shown folder, so a drained queue reloads it.
    drive->updatePage(12, QStringLiteral("12/Ann"), QStringLiteral("Ann"));
    // Placed before the uploads. The expected list below leaves out .keep but keeps .meta.json and
    // the summary file.
    for (const char* name : {".keep", ".meta.json", "old.m4a.summary.md"}) {
      const QString path = QStringLiteral("12/Ann/") + QLatin1String(name);
      if (backend == StorageBackend::cloud) {
        fx->storage.putObject(path, "x");
      } else {
        QDir().mkpath(fx->root() + QStringLiteral("/12/Ann"));
        QFile file(fx->root() + QLatin1Char('/') + path);
        // Device files are created empty; only their names matter.
        QVERIFY(file.open(QIODevice::WriteOnly));
      }
    }
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.m4a"),
                                     fx->localFile("a.m4a", "A"));
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"),
                                     QStringLiteral("a.m4a.transcript.txt"),
                                     fx->localFile("t.txt", "T"));
    QVERIFY(drained(*drive));
    // The names of the drive's current file list, sorted, so the check does not depend on listing
    // order.
    const auto shown = [this] {
      QStringList names;
      for (const StorageItemPtr& item : *drive->files()) names.append(item->name);
      names.sort();
      return names;
    };
    const QStringList expected = {".meta.json", "a.m4a", "a.m4a.transcript.txt",
                                  "old.m4a.summary.md"};
    // Waits up to 20 s for a file list that has finished loading.
    QTRY_VERIFY_WITH_TIMEOUT(drive->files() && !drive->isLoading(), 20000);
    QCOMPARE(shown(), expected);
    // Opening the folder lists it again, and the names must match those of the reload.
    test::await(drive->filesInFolderDesktop(QStringLiteral("12/Ann")));
    QCOMPARE(shown(), expected);
  }

  void signingOutDropsTheQueueAndStopsTheWorker() {
    useBackend(StorageBackend::cloud);
    // Kept for the whole test, so the drop and cancel run while it exists.
    test::FakeSecretStore secrets;
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("a.txt"),
                                     fx->localFile("a.txt", "A"));
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("b.txt"),
                                     fx->localFile("b.txt", "B"));
    // Queueing starts the worker at once, so the drop hits a running worker.
    QVERIFY(drive->isProcessingQueue());
    drive->dropUploadQueue();
    test::await(drive->cancelRunningUpload());
    QVERIFY(drive->uploadQueue().isEmpty());
    // Allows up to 5 s for the worker to stop.
    QVERIFY(QTest::qWaitFor([&] { return !drive->isProcessingQueue(); }, 5000));
    // A later upload starts the worker again.
    SharedPreferences::instance().setInt(QStringLiteral("doctorId"), 12);
    drive->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("c.txt"),
                                     fx->localFile("c.txt", "C"));
    QVERIFY(drained(*drive));
    QVERIFY(fx->storage.hasObject(QStringLiteral("12/Ann/c.txt")));
  }

  void gridFiles() {
    useBackend(StorageBackend::cloud);
    test::LogCapture log;
    // The content holds a non-ASCII character; it is stored as text/csv and must read back equal.
    test::await(drive->uploadCSVToStorage(QStringLiteral("12/Sheet/data.csv"),
                                          QStringLiteral("Name|text\nÄnn\n")));
    QCOMPARE(fx->storage.objectMetadata(QStringLiteral("12/Sheet/data.csv"))
                 .value("contentType")
                 .toString(),
             QStringLiteral("text/csv"));
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/Sheet/data.csv"))),
             std::optional<QString>(QStringLiteral("Name|text\nÄnn\n")));
    // A missing object gives nullopt.
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/Sheet/missing.csv"))),
             std::optional<QString>());
    // Bytes that the read turns into nullopt. The log check then shows that neither this nor the
    // missing file is logged as "Error reading CSV".
    fx->storage.putObject(QStringLiteral("12/Sheet/bad.csv"), QByteArray("\xff\xfe\xfa"));
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/Sheet/bad.csv"))),
             std::optional<QString>());
    QVERIFY(!log.contains(QStringLiteral("Error reading CSV")));
    // A path on this computer is no object name.
    QVERIFY(failureOf(drive->uploadCSVToStorage(fx->scratch.filePath("x.csv"), QStringLiteral("x")))
                .startsWith(QStringLiteral("Exception: Invalid path")));
    // The failure is logged as well as thrown.
    QVERIFY(log.contains(QStringLiteral("Error uploading CSV: Exception: Invalid path")));
  }

  // A grid file larger than any buffer limit is read whole.
  void largeGridFileIsReadWhole() {
    useBackend(StorageBackend::cloud);
    QString text;
    const QString row = QStringLiteral("Name|text|Ännchen %1\n");
    // Appends numbered rows until the text holds at least 20 Mi characters; the numbers keep every
    // row distinct.
    for (int i = 0; text.size() < 20 * 1024 * 1024; ++i) text += row.arg(i);
    const QString local = fx->localFile(QStringLiteral("grid.csv"), text.toUtf8());
    fx->storage.putObjectFile(QStringLiteral("12/Sheet/grid.csv"), local,
                              QStringLiteral("text/csv"));
    const std::optional<QString> read =
        test::await(drive->readCSVFromStorage(QStringLiteral("12/Sheet/grid.csv")));
    QVERIFY(read);
    // Sizes are compared first, which gives a short message if the read is cut short.
    QCOMPARE(read->size(), text.size());
    QVERIFY(*read == text);
  }

  void deviceGridFilePaths() {
    // Nobody signed in: no device root either.
    SharedPreferences::instance().remove(QStringLiteral("doctorId"));
    drive = std::make_unique<DriveProvider>();
    test::LogCapture log;
    drive->setBackend(StorageBackend::device);
    QVERIFY(drive->deviceRootPath().isEmpty());
    const QString full = fx->scratch.filePath(QStringLiteral("sync/Ann/data.csv"));
    // A full path needs no root; it is written and read back as it is.
    test::await(drive->uploadCSVToStorage(full, QStringLiteral("a,b")));
    QCOMPARE(test::await(drive->readCSVFromStorage(full)),
             std::optional<QString>(QStringLiteral("a,b")));
    // A relative path needs the root: writing throws and reading gives nullopt.
    QCOMPARE(failureOf(
                 drive->uploadCSVToStorage(QStringLiteral("12/Ann/data.csv"), QStringLiteral("x"))),
             QStringLiteral("Exception: Device root not initialized"));
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/Ann/data.csv"))),
             std::optional<QString>());

    SharedPreferences::instance().setInt(QStringLiteral("doctorId"), 12);
    // With doctorId 12, the fixture's drive has a root, and relative paths land under it.
    drive = fx->makeDrive(StorageBackend::device);
    test::await(
        drive->uploadCSVToStorage(QStringLiteral("12/Ann/data.csv"), QStringLiteral("c,d")));
    QCOMPARE(readFile(fx->root() + QStringLiteral("/12/Ann/data.csv")), QByteArray("c,d"));
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/Ann/missing.csv"))),
             std::optional<QString>());
    // A path that climbs out of the root fails to write, reads as nullopt, and leaves no x.csv in
    // the scratch folder.
    QVERIFY(
        !failureOf(drive->uploadCSVToStorage(QStringLiteral("12/../../x.csv"), QStringLiteral("x")))
             .isEmpty());
    QCOMPARE(test::await(drive->readCSVFromStorage(QStringLiteral("12/../../x.csv"))),
             std::optional<QString>());
    QVERIFY(!QFileInfo::exists(fx->scratch.filePath(QStringLiteral("x.csv"))));
  }

  void images() {
    useBackend(StorageBackend::cloud);
    test::LogCapture log;
    const QString image = fx->localFile(QStringLiteral("img.png"), "PNG");
    // The object name ends in .jpg, but the stored type is image/png, so the type comes from the
    // local file.
    const std::optional<QString> url = test::await(
        drive->uploadImageToStorage(QStringLiteral("12/Sheet/images/img_1.jpg"), image));
    QVERIFY(url && url->contains(QStringLiteral("alt=media&token=")));
    QCOMPARE(fx->storage.objectMetadata(QStringLiteral("12/Sheet/images/img_1.jpg"))
                 .value("contentType")
                 .toString(),
             QStringLiteral("image/png"));
    // A path in the scratch folder where no file is ever written.
    const QString missing = fx->scratch.filePath(QStringLiteral("missing.jpg"));
    QCOMPARE(
        test::await(drive->uploadImageToStorage(QStringLiteral("12/Sheet/images/x.jpg"), missing)),
        std::optional<QString>());
    // A missing file gives nullopt and a log line that names its path.
    QVERIFY(log.contains(QStringLiteral("Image file not found: ") + missing));

    drive = fx->makeDrive(StorageBackend::device);
    const std::optional<QString> local = test::await(
        drive->uploadImageToStorage(QStringLiteral("12/Sheet/images/img_2.jpg"), image));
    const QString expected =
        QDir::cleanPath(fx->root()) + QStringLiteral("/12/Sheet/images/img_2.jpg");
    QCOMPARE(local, std::optional<QString>(QStringLiteral("file://") + expected));
    QCOMPARE(readFile(expected), QByteArray("PNG"));
    // An absolute object path is used as it is, and its URL is returned.
    const QString absolute = fx->scratch.filePath(QStringLiteral("elsewhere/img_3.jpg"));
    QCOMPARE(test::await(drive->uploadImageToStorage(absolute, image)),
             std::optional<QString>(QStringLiteral("file://") + absolute));
    QCOMPARE(
        test::await(drive->uploadImageToStorage(QStringLiteral("12/Sheet/images/y.jpg"), missing)),
        std::optional<QString>());
  }

  // Two pictures with the same file name never replace each other.
  void avatarsAreNamedByUuid() {
    // Captured by reference, so clearing or changing it later changes what the dialog returns. An
    // empty value gives an empty array, which is a cancelled pick.
    QString picked = fx->localFile(QStringLiteral("SCAN.JPG"), "JPEG");
    test::fakeChannel(
        QStringLiteral("vexo/file_dialogs"), [&](const QString&, const QCborValue&) -> QCborValue {
          return picked.isEmpty() ? QCborArray() : QCborArray::fromStringList({picked});
        });
    QList<std::optional<QString>> reported;
    auto callback = [&reported](const std::optional<QString>& url) { reported.append(url); };
    // The same file picked twice must give two different URLs, each reported to the callback once,
    // in order.
    const std::optional<QString> first = test::await(image_upload::uploadProfile(callback));
    const std::optional<QString> second = test::await(image_upload::uploadProfile(callback));
    QVERIFY(first && second && *first != *second);
    QCOMPARE(reported, QList<std::optional<QString>>({first, second}));
    QCOMPARE(fx->putPaths.size(), 2);
    // A lowercase hex UUID under Patients-Avatar/ whose version digit is 1 and whose next group
    // starts with 8 to b. The picked file's extension follows with its case kept.
    const QRegularExpression name(QStringLiteral(
        "^Patients-Avatar/"
        "[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.JPG$"));
    for (const QString& path : fx->putPaths) {
      QVERIFY2(name.match(path).hasMatch(), qPrintable(path));
      QCOMPARE(fx->storage.objectMetadata(path).value("contentType").toString(),
               QStringLiteral("image/jpeg"));
    }
    // Cancelled: nothing uploaded, the callback gets nothing once.
    picked.clear();
    reported.clear();
    QCOMPARE(test::await(image_upload::uploadProfile(callback)), std::optional<QString>());
    QCOMPARE(reported, QList<std::optional<QString>>({std::nullopt}));
    QCOMPARE(fx->putPaths.size(), 2);
    // A failed upload: nothing, and the error in the log.
    picked = fx->localFile(QStringLiteral("b.png"), "PNG");
    // A single failure is enough to give nullopt: unlike the queue, this upload is not retried.
    fx->putFailuresLeft = 1;
    test::LogCapture log;
    QCOMPARE(test::await(image_upload::uploadProfile(callback)), std::optional<QString>());
    QVERIFY(log.contains(QStringLiteral("uploadProfile error: Exception: network down")));
  }

  void contentTypesOfAvatars_data() {
    // The picked file's name.
    QTest::addColumn<QString>("name");
    // The content type expected for it.
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << "a.png"
                         << "image/png";
    QTest::newRow("JPG") << "a.JPG"
                         << "image/jpeg";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "image/jpeg";
    QTest::newRow("webp") << "a.webp"
                          << "image/webp";
    QTest::newRow("HEIC") << "a.HEIC"
                          << "image/heic";
    QTest::newRow("bmp") << "a.bmp"
                         << "image/bmp";
    // Extensions outside the recognised set, and names without one, fall back to
    // application/octet-stream.
    QTest::newRow("gif") << "a.gif"
                         << "application/octet-stream";
    QTest::newRow("none") << "a"
                          << "application/octet-stream";
  }
  void contentTypesOfAvatars() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    // Matching ignores case: .JPG and .HEIC map like their lower-case forms.
    QCOMPARE(image_upload::_guessContentType(name), type);
  }
};

// The moc include after it is needed because the test class with Q_OBJECT is declared in this
// .cpp.
QTEST_MAIN(DriveUploadsTest)
#include "test_drive_uploads.moc"
