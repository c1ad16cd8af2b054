// One script of drive operations run in the cloud and on the device ends in
// the same tree; large files move as streams.
#include <QCborArray>
#include <QCryptographicHash>
#include <QDir>
#include <QTest>
#include <QTimer>

#include "controls/drive_file_transfers.h"
#include "drive/drive_fixture.h"
#include "services/storage/desktop_storage_rest.h"

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's run-time library.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

using namespace vexo;

namespace {

// Bytes of the heap in use now (freed memory that the address sanitizer
// still holds back is not counted).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer counts only live allocations, so memory it holds back after a free does
  // not inflate the peak.
  return __sanitizer_get_current_allocated_bytes();
#else
  // mallinfo2 is the glibc call; uordblks is the number of bytes in chunks now handed out by
  // malloc.
  return mallinfo2().uordblks;
#endif
}

// Runs `task` while sampling the heap; gives how far it grew above its
// size at the start.
template <class Task>
qint64 peakHeapGrowth(Task&& task) {
  // The baseline is taken before the task starts, so the result is the growth caused by the task
  // alone and may be negative if the heap shrank.
  const size_t start = heapInUse();
  size_t peak = start;
  QTimer sampler;
  // A QTimer fires only from the event loop, so samples are taken only while the awaited task lets
  // events run.
  QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, heapInUse()); });
  // A 2 ms period is short enough to catch a short-lived buffer of several MiB during a transfer.
  sampler.start(2);
  test::await(std::forward<Task>(task));
  sampler.stop();
  // One last sample covers a peak that was reached after the final tick.
  peak = std::max(peak, heapInUse());
  return qint64(peak) - qint64(start);
}

QByteArray sha1Of(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  QCryptographicHash hash(QCryptographicHash::Sha1);
  // Passing the device lets QCryptographicHash read the file in chunks, so a 96 MiB file is never
  // held in memory at once.
  hash.addData(&file);
  return hash.result().toHex();
}

// Both conditions are checked, because the queue can already be empty while its last item is still
// being processed.
bool drained(const DriveProvider& drive) {
  // qWaitFor keeps the event loop turning until the predicate holds and returns false after 10 s,
  // which makes the caller's QVERIFY fail.
  return QTest::qWaitFor(
      [&drive] { return !drive.isProcessingQueue() && drive.uploadQueue().isEmpty(); }, 10000);
}

// The same script of operations, as screens would run them.
void runScript(test::DriveFixture& fx, DriveProvider& drive) {
  // A fixed date gives both runs the same folder times.
  const QDateTime date(QDate(2024, 5, 1), QTime(8, 0));
  // The name is trimmed, so the record folder becomes "12/Ann Lee"; the later rename turns it into
  // "12/Ann_Lee".
  test::await(drive.createPatients(QStringLiteral("12"), QStringLiteral(" Ann Lee ")));
  test::await(drive.createPatients(QStringLiteral("12"), QStringLiteral("Bob")));
  test::await(drive.updatePatients(QStringLiteral("Flu"), QStringLiteral("12/Ann Lee"),
                                   QStringLiteral("Ann Lee")));
  test::await(drive.createFolder(date, QStringLiteral("12/Ann Lee"), QStringLiteral("#112233"),
                                 QStringLiteral("Scans")));
  test::await(drive.createFolder(date, QStringLiteral("12/Ann Lee"), QStringLiteral("#445566"),
                                 QStringLiteral("Labs")));
  drive.enqueueLocalFileForUpload(QStringLiteral("12/Ann Lee/Scans"), QStringLiteral("x-ray.png"),
                                  fx.localFile(QStringLiteral("x-ray.png"), "PNG bytes"));
  drive.enqueueLocalFileForUpload(QStringLiteral("12/Ann Lee/Scans"), QStringLiteral("note.txt"),
                                  fx.localFile(QStringLiteral("note.txt"), "a note"));
  drive.enqueueLocalFileForUpload(QStringLiteral("12/Ann Lee/Labs"), QStringLiteral("blood.pdf"),
                                  fx.localFile(QStringLiteral("blood.pdf"), "PDF"));
  // The uploads only sit in a queue; they must finish before note.txt can be renamed.
  QVERIFY(drained(drive));
  test::await(drive.updateFileName(QStringLiteral("12/Ann Lee/Scans/note.txt"),
                                   QStringLiteral("note 1.txt")));
  test::await(drive.updateFolder(date, QStringLiteral("12/Ann Lee/Scans"),
                                 QStringLiteral("#000000"), QStringLiteral("Imaging")));
  test::await(drive.uploadCSVToStorage(QStringLiteral("12/Bob/data.csv"),
                                       QStringLiteral("Name|text\nBob\n")));
  test::await(drive.uploadImageToStorage(QStringLiteral("12/Bob/images/img_1.jpg"),
                                         fx.localFile(QStringLiteral("img.jpg"), "JPG")));
  // The new path comes first and the old path second.
  test::await(
      drive.renamePatientFolder(true, QStringLiteral("12/Ann_Lee"), QStringLiteral("12/Ann Lee")));
  test::await(drive.deleteFileByPath(QStringLiteral("12/Ann_Lee/Labs/blood.pdf")));
  test::await(drive.deleteFolder(QStringLiteral("12/Ann_Lee/Labs")));
  // "Empty" is made and then removed, so Bob ends up with no trace of it.
  test::await(drive.createFolder(date, QStringLiteral("12/Bob"), QStringLiteral("#abcdef"),
                                 QStringLiteral("Empty")));
  test::await(drive.deletePatients(QStringLiteral("12/Bob/Empty")));
}

}  // namespace

class DriveEndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void sameScriptSameTree() {
    test::DriveFixture cloudFx;
    auto cloud = cloudFx.makeDrive(StorageBackend::cloud);
    runScript(cloudFx, *cloud);
    const QStringList cloudTree = cloudFx.cloudTree(QStringLiteral("12"));

    test::DriveFixture deviceFx;
    auto device = deviceFx.makeDrive(StorageBackend::device);
    runScript(deviceFx, *device);
    QStringList deviceTree = deviceFx.deviceTree(QStringLiteral("12"));
    // The device keeps folder descriptions; the cloud keeps none.
    deviceTree.removeIf(
        [](const QString& line) { return line.endsWith(QLatin1String("/.meta.json")); });

    // The list is sorted: Labs and Empty are gone, and Scans has become Imaging along with its
    // files.
    const QStringList expected = {"Ann_Lee/.keep",
                                  "Ann_Lee/Imaging/.keep",
                                  "Ann_Lee/Imaging/note 1.txt=a note",
                                  "Ann_Lee/Imaging/x-ray.png=PNG bytes",
                                  "Bob/.keep",
                                  "Bob/data.csv=Name|text\nBob\n",
                                  "Bob/images/img_1.jpg=JPG"};
    QCOMPARE(cloudTree, expected);
    QCOMPARE(deviceTree, expected);
  }

  // Uploads, downloads, renames and copies of a file much larger than the
  // memory they may take.
  void largeFilesStream() {
    test::DriveFixture fx;
    // The file is four times the allowed heap growth, so any step that buffers the whole file
    // fails its check.
    constexpr qint64 kSize = 96LL * 1024 * 1024;
    constexpr qint64 kAllowed = 24LL * 1024 * 1024;
    const QString big = fx.scratch.filePath(QStringLiteral("big.bin"));
    {
      QFile file(big);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The file is 96 blocks of 1 MiB. The first and last bytes change with each block (block 3
      // starts with 3 and ends with 21), so a dropped, repeated or misordered block changes the
      // digest.
      QByteArray block(1024 * 1024, '\0');
      for (qint64 i = 0; i < kSize / block.size(); ++i) {
        block[0] = char(i);
        block[block.size() - 1] = char(i * 7);
        file.write(block);
      }
    }
    const QByteArray digest = sha1Of(big);
    auto cloud = fx.makeDrive(StorageBackend::cloud);

    qint64 growth = peakHeapGrowth(
        DesktopStorageRest::uploadFile(QStringLiteral("12/Ann/big.bin"), big, std::nullopt));
    QVERIFY2(growth < kAllowed,
             qPrintable(QStringLiteral("upload grew the heap by %1 bytes").arg(growth)));
    QCOMPARE(sha1Of(fx.storage.objectFile(QStringLiteral("12/Ann/big.bin"))), digest);

    const QString back = fx.scratch.filePath(QStringLiteral("back.bin"));
    growth =
        peakHeapGrowth(DesktopStorageRest::downloadToFile(QStringLiteral("12/Ann/big.bin"), back));
    QVERIFY2(growth < kAllowed,
             qPrintable(QStringLiteral("download grew the heap by %1 bytes").arg(growth)));
    QCOMPARE(sha1Of(back), digest);

    // A cloud rename is a download and an upload.
    growth = peakHeapGrowth(
        cloud->updateFileName(QStringLiteral("12/Ann/big.bin"), QStringLiteral("moved.bin")));
    QVERIFY2(growth < kAllowed,
             qPrintable(QStringLiteral("rename grew the heap by %1 bytes").arg(growth)));
    // The rename must both write the new object and remove the old one.
    QCOMPARE(sha1Of(fx.storage.objectFile(QStringLiteral("12/Ann/moved.bin"))), digest);
    QVERIFY(!fx.storage.hasObject(QStringLiteral("12/Ann/big.bin")));

    // The downloaded copy for the user.
    const QString saved = fx.scratch.filePath(QStringLiteral("saved.bin"));
    // The fake save dialog always answers with `saved`.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&saved](const QString&, const QCborValue&) -> QCborValue { return saved; });
    growth = peakHeapGrowth(downloadDriveFile(*cloud, nullptr, QStringLiteral("moved.bin"),
                                              QStringLiteral("12/Ann/moved.bin")));
    QVERIFY2(growth < kAllowed,
             qPrintable(QStringLiteral("save grew the heap by %1 bytes").arg(growth)));
    QCOMPARE(sha1Of(saved), digest);

    // A device upload is a copy.
    auto device = fx.makeDrive(StorageBackend::device);
    // The copy is checked only after the queue has drained.
    device->enqueueLocalFileForUpload(QStringLiteral("12/Ann"), QStringLiteral("copy.bin"), big);
    QVERIFY(drained(*device));
    QCOMPARE(sha1Of(fx.root() + QStringLiteral("/12/Ann/copy.bin")), digest);
  }
};

QTEST_MAIN(DriveEndToEndTest)
#include "test_drive_end_to_end.moc"
