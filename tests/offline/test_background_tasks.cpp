// Background copy tasks: order, run slots, progress, copies whole or not at
// all, and the edge cases of sources and destinations.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "controller/background_task_manager.h"
#include "services/storage/device_tree.h"
#include "support/killed_copy.h"
#include "support/test_files.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"

using namespace vexo;

namespace {

QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7) & 0xff);
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

using test::readFile;

// Files under `dir` whose names mark a copy still being written.
QStringList leftovers(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// Holds copies of chosen files before their chunks until released.
class Gate {
 public:
  void hold(const QString& name) {
    std::lock_guard lock(mutex_);
    held_.insert(name);
  }
  void release(const QString& name) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(name);
    }
    cv_.notify_all();
  }
  void releaseAll() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    cv_.notify_all();
  }
  int maxInside() {
    std::lock_guard lock(mutex_);
    return maxInside_;
  }
  int inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  BackgroundTaskManager::ChunkGate gate() {
    return [this](const QString& source) {
      const QString name = QFileInfo(source).fileName();
      std::unique_lock lock(mutex_);
      ++inside_;
      maxInside_ = std::max(maxInside_, inside_);
      cv_.wait(lock, [&] { return !held_.count(name); });
      --inside_;
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<QString> held_;
  int inside_ = 0;
  int maxInside_ = 0;
};

QStringList names(const QList<BackgroundTaskRef>& tasks) {
  QStringList out;
  for (const auto& t : tasks) out << t->name;
  return out;
}

BackgroundTaskRef byName(BackgroundTaskManager& m, const QString& name) {
  for (const auto& t : m.tasks())
    if (t->name == name) return t;
  return {};
}

}  // namespace

class BackgroundTasksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    AtomicFile::setLedgerFolder(ledger_.path());
    CopyRecord::setFolder(records_.path());
  }

  // a..e added in one call list as e..a; e, d, c start at once, then b, then a.
  void newestFirstAndAtMostThreeRunning() {
    QTemporaryDir dir;
    for (const char* n : {"a", "b", "c", "d", "e"})
      writeFile(dir.filePath(QStringLiteral("src/") + n), pattern(64));
    Gate gate;
    for (const char* n : {"a", "b", "c", "d", "e"}) gate.hold(n);
    BackgroundTaskManager m;
    m.setChunkSize(16);
    m.setChunkGate(gate.gate());
    QStringList sources;
    for (const char* n : {"a", "b", "c", "d", "e"})
      sources << dir.filePath(QStringLiteral("src/") + n);
    m.addUploadTasks(dir.filePath("dst"), sources);

    QCOMPARE(names(m.tasks()), QStringList({"e", "d", "c", "b", "a"}));
    QCOMPARE(m.runningCount(), 3);
    QCOMPARE(byName(m, "e")->status, TaskStatus::inProgress);
    QCOMPARE(byName(m, "c")->status, TaskStatus::inProgress);
    QCOMPARE(byName(m, "b")->status, TaskStatus::pending);
    QCOMPARE(byName(m, "a")->status, TaskStatus::pending);
    QCOMPARE(m.activeCount(), 5);
    // The three copies reach their first chunk: all three wait at once.
    QTRY_COMPARE(gate.inside(), 3);

    gate.release("d");
    QTRY_COMPARE(byName(m, "d")->status, TaskStatus::completed);
    QCOMPARE(byName(m, "b")->status, TaskStatus::inProgress);
    QCOMPARE(byName(m, "a")->status, TaskStatus::pending);
    gate.release("b");
    QTRY_COMPARE(byName(m, "a")->status, TaskStatus::inProgress);
    gate.releaseAll();
    QTRY_COMPARE(m.activeCount(), 0);
    QCOMPARE(gate.maxInside(), 3);
    QCOMPARE(m.completedTasks().size(), 5);
    QCOMPARE(m.runningCount(), 0);
    QCOMPARE(m.overallProgress(), 1.0);
    for (const char* n : {"a", "b", "c", "d", "e"})
      QCOMPARE(readFile(dir.filePath(QStringLiteral("dst/") + n)), pattern(64));
    QVERIFY(m.tasks().first()->id.endsWith("_e"));
    QCOMPARE(m.tasks().first()->destination, dir.filePath("dst/e"));
  }

  void overallProgressTable_data() {
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QList<double>>("progress");
    QTest::addColumn<double>("expected");
    const int pending = int(TaskStatus::pending), running = int(TaskStatus::inProgress),
              done = int(TaskStatus::completed), failed = int(TaskStatus::failed);
    QTest::newRow("no tasks") << QList<int>{} << QList<double>{} << 0.0;
    QTest::newRow("all completed") << QList<int>{done, done} << QList<double>{1.0, 1.0} << 1.0;
    QTest::newRow("finished, one failed")
        << QList<int>{done, failed} << QList<double>{1.0, 0.3} << 0.5;
    QTest::newRow("all failed") << QList<int>{failed, failed} << QList<double>{0.9, 0.3} << 0.0;
    QTest::newRow("half, pending, done")
        << QList<int>{running, pending, done} << QList<double>{0.5, 0.0, 1.0} << 0.25;
    QTest::newRow("only pending") << QList<int>{pending, pending} << QList<double>{0, 0} << 0.0;
  }
  void overallProgressTable() {
    QFETCH(QList<int>, statuses);
    QFETCH(QList<double>, progress);
    QFETCH(double, expected);
    QList<BackgroundTaskRef> tasks;
    for (int i = 0; i < statuses.size(); ++i) {
      auto t = std::make_shared<BackgroundTask>();
      t->status = TaskStatus(statuses[i]);
      t->progress = progress[i];
      tasks << t;
    }
    QCOMPARE(BackgroundTaskManager::overallProgressOf(tasks), expected);
  }

  // Files of awkward sizes arrive byte for byte through small chunks, by the
  // system's copy and by reading and writing.
  void chunkedCopyIsExact_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("systemCopy");
    for (bool system : {true, false}) {
      const char* way = system ? "system" : "read-write";
      for (qint64 size : {0LL, 1LL, 6LL, 7LL, 13LL, 1048579LL})
        QTest::addRow("%s %lld", way, size) << size << system;
    }
  }
  void chunkedCopyIsExact() {
    QFETCH(qint64, size);
    QFETCH(bool, systemCopy);
    QTemporaryDir dir;
    const QString src = dir.filePath("in.bin");
    writeFile(src, pattern(size));
    device_tree::CopyHooks hooks;
    hooks.chunkSize = 7;
    hooks.allowSystemCopy = systemCopy;
    int chunks = 0;
    qint64 last = 0;
    hooks.onChunk = [&](qint64 written) {
      QVERIFY(written > last);
      QVERIFY(written - last <= 7);
      last = written;
      ++chunks;
    };
    const QString dst = dir.filePath("out/copy.bin");
    QCOMPARE(device_tree::copyFile(src, dst, hooks), size);
    QCOMPARE(readFile(dst), pattern(size));
    QCOMPARE(last, size);
    QCOMPARE(chunks, int((size + 6) / 7));
    QVERIFY(leftovers(dir.path()).isEmpty());
  }

  // A file task reports its bytes; an empty file completes with 0 / 0 and 1.0.
  void fileTaskBytesAndEmptyFile() {
    QTemporaryDir dir;
    writeFile(dir.filePath("big.bin"), pattern(300000));
    writeFile(dir.filePath("empty.txt"), {});
    BackgroundTaskManager m;
    m.setChunkSize(4096);
    m.addDownloadTasks(dir.filePath("out"), {dir.filePath("big.bin"), dir.filePath("empty.txt")});
    QTRY_COMPARE(m.completedTasks().size(), 2);
    const auto big = byName(m, "big.bin");
    QCOMPARE(big->type, TaskType::download);
    QCOMPARE(big->totalBytes, 300000);
    QCOMPARE(big->transferredBytes, 300000);
    QCOMPARE(big->progress, 1.0);
    const auto empty = byName(m, "empty.txt");
    QCOMPARE(empty->totalBytes, 0);
    QCOMPARE(empty->transferredBytes, 0);
    QCOMPARE(empty->progress, 1.0);
    QVERIFY(QFileInfo(dir.filePath("out/empty.txt")).isFile());
    QCOMPARE(readFile(dir.filePath("out/big.bin")), pattern(300000));
  }

  // However fast the chunks come, listeners hear about 10 progress updates
  // a second at most, and progress only grows.
  void progressNotificationsAreBounded() {
    QTemporaryDir dir;
    writeFile(dir.filePath("large.bin"), pattern(8 * 1024 * 1024));
    BackgroundTaskManager m;
    m.setChunkSize(8 * 1024);  // 1024 chunks
    // UNAVOIDABLE: a slow disk, so that the copy spans many progress ticks
    m.setChunkGate([](const QString&) { QThread::usleep(800); });
    QList<double> seen;
    connect(&m, &BackgroundTaskManager::changed, [&] {
      if (!m.tasks().isEmpty()) seen << m.tasks().first()->progress;
    });
    QElapsedTimer clock;
    clock.start();
    m.addUploadTasks(dir.filePath("out"), {dir.filePath("large.bin")});
    QTRY_COMPARE_WITH_TIMEOUT(m.completedTasks().size(), 1, 30000);
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY2(seconds > 0.5, qPrintable(QString::number(seconds)));
    // add + start + finish, plus at most one progress update per 100 ms.
    QVERIFY2(seen.size() <= 3 + int(seconds * 10) + 1,
             qPrintable(QStringLiteral("%1 updates in %2 s").arg(seen.size()).arg(seconds)));
    QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
    for (int i = 1; i < seen.size(); ++i) QVERIFY(seen[i] >= seen[i - 1]);
    QCOMPARE(seen.last(), 1.0);
  }

  // A folder is copied whole, hidden files included, links skipped; its task
  // has no byte counts. A folder without files still makes its tree.
  void folderCopies() {
    QTemporaryDir dir;
    writeFile(dir.filePath("rec/a.txt"), "a");
    writeFile(dir.filePath("rec/.keep"), {});
    writeFile(dir.filePath("rec/sub/deep/b.bin"), pattern(5000));
    QDir().mkpath(dir.filePath("rec/emptysub"));
    writeFile(dir.filePath("outside/secret.txt"), "secret");
    QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("rec/linkdir")));
    QVERIFY(QFile::link(dir.filePath("outside/secret.txt"), dir.filePath("rec/link.txt")));
    QDir().mkpath(dir.filePath("bare/x/y"));

    BackgroundTaskManager m;
    m.setChunkSize(1000);
    m.addDownloadTasks(dir.filePath("to"), {dir.filePath("rec"), dir.filePath("bare")});
    QTRY_COMPARE(m.completedTasks().size(), 2);
    const auto rec = byName(m, "rec");
    QCOMPARE(rec->progress, 1.0);
    QCOMPARE(rec->totalBytes, 0);
    QCOMPARE(rec->transferredBytes, 0);
    QCOMPARE(readFile(dir.filePath("to/rec/a.txt")), QByteArray("a"));
    QVERIFY(QFileInfo::exists(dir.filePath("to/rec/.keep")));
    QCOMPARE(readFile(dir.filePath("to/rec/sub/deep/b.bin")), pattern(5000));
    QVERIFY(QFileInfo(dir.filePath("to/rec/emptysub")).isDir());
    QVERIFY(!QFileInfo::exists(dir.filePath("to/rec/linkdir")));
    QVERIFY(!QFileInfo::exists(dir.filePath("to/rec/link.txt")));
    QVERIFY(QFileInfo(dir.filePath("to/bare/x/y")).isDir());
    QCOMPARE(byName(m, "bare")->progress, 1.0);
    QVERIFY(leftovers(dir.path()).isEmpty());
  }

  void missingSourceFailsThenRetrySucceeds() {
    QTemporaryDir dir;
    const QString src = dir.filePath("gone.pdf");
    BackgroundTaskManager m;
    m.addUploadTasks(dir.filePath("out"), {src});
    QTRY_COMPARE(m.failedTasks().size(), 1);
    auto task = m.tasks().first();
    QCOMPARE(task->error.value_or(QString()),
             QStringLiteral("Exception: Source file not found: ") + src);
    QCOMPARE(m.overallProgress(), 0.0);

    QSignalSpy spy(&m, &BackgroundTaskManager::changed);
    m.retryTask(QStringLiteral("no-such-id"));
    QCOMPARE(spy.count(), 0);

    writeFile(src, "pdf");
    m.retryTask(task->id);
    QVERIFY(spy.count() >= 1);
    QTRY_COMPARE(task->status, TaskStatus::completed);
    QVERIFY(!task->error.has_value());
    QCOMPARE(readFile(dir.filePath("out/gone.pdf")), QByteArray("pdf"));
  }

  // Clearing removes completed and failed tasks, keeps the active ones in
  // order, and always notifies.
  void clearCompletedKeepsActive() {
    QTemporaryDir dir;
    for (const char* n : {"p1", "p2", "ok"}) writeFile(dir.filePath(n), "x");
    Gate gate;
    gate.hold("p1");
    gate.hold("p2");
    BackgroundTaskManager m;
    m.setChunkGate(gate.gate());
    m.addUploadTasks(dir.filePath("out"), {dir.filePath("ok"), dir.filePath("missing")});
    QTRY_COMPARE(m.activeCount(), 0);
    m.addUploadTasks(dir.filePath("out"), {dir.filePath("p1"), dir.filePath("p2")});
    QCOMPARE(names(m.tasks()), QStringList({"p2", "p1", "missing", "ok"}));
    QSignalSpy spy(&m, &BackgroundTaskManager::changed);
    m.clearCompleted();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(names(m.tasks()), QStringList({"p2", "p1"}));
    m.clearCompleted();
    QCOMPARE(spy.count(), 2);
    gate.releaseAll();
    QTRY_COMPARE(m.activeCount(), 0);
  }

  // A file picked from the folder it is copied into, or a folder copied into
  // the folder that holds it, keeps every byte.
  void destinationEqualToSourceLeavesItIntact() {
    QTemporaryDir dir;
    const QByteArray bytes = pattern(100000);
    writeFile(dir.filePath("case/scan.jpg"), bytes);
    writeFile(dir.filePath("case/notes/n.txt"), "notes");
    BackgroundTaskManager m;
    m.setChunkSize(1024);
    m.addUploadTasks(dir.filePath("case"), {dir.filePath("case/scan.jpg")});
    m.addDownloadTasks(dir.filePath("case"), {dir.filePath("case/notes")});
    QTRY_COMPARE(m.activeCount(), 0);
    QCOMPARE(m.completedTasks().size(), 2);
    QCOMPARE(readFile(dir.filePath("case/scan.jpg")), bytes);
    QCOMPARE(readFile(dir.filePath("case/notes/n.txt")), QByteArray("notes"));
    QCOMPARE(QDir(dir.filePath("case"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"notes", "scan.jpg"}));
    QCOMPARE(byName(m, "scan.jpg")->totalBytes, bytes.size());
  }

  // An existing destination is replaced whole when the copy succeeds, and
  // left exactly as it was when the copy fails half-way.
  void destinationIsReplacedWholeOrNotAtAll() {
    QTemporaryDir dir;
    writeFile(dir.filePath("src/report.pdf"), pattern(50000));
    writeFile(dir.filePath("dst/report.pdf"), "old contents");
    int chunk = 0;
    BackgroundTaskManager m;
    m.setChunkSize(1000);
    m.setChunkGate([&chunk](const QString&) {
      if (++chunk == 20) throw Exception(QStringLiteral("Disk unplugged"));
    });
    m.addUploadTasks(dir.filePath("dst"), {dir.filePath("src/report.pdf")});
    QTRY_COMPARE(m.failedTasks().size(), 1);
    const auto task = m.tasks().first();
    QCOMPARE(task->error.value_or(QString()), QStringLiteral("Exception: Disk unplugged"));
    QCOMPARE(task->transferredBytes, 19000);
    QCOMPARE(task->totalBytes, 50000);
    QCOMPARE(readFile(dir.filePath("dst/report.pdf")), QByteArray("old contents"));
    QVERIFY(leftovers(dir.path()).isEmpty());

    m.retryTask(task->id);
    QCOMPARE(task->transferredBytes, 0);
    QCOMPARE(task->totalBytes, 50000);
    QTRY_COMPARE(task->status, TaskStatus::completed);
    QCOMPARE(readFile(dir.filePath("dst/report.pdf")), pattern(50000));
  }

  // A destination that a file cannot replace (a folder of that name) fails
  // the task and leaves the folder alone.
  void destinationFolderInTheWayFails() {
    QTemporaryDir dir;
    writeFile(dir.filePath("src/x.txt"), "x");
    writeFile(dir.filePath("dst/x.txt/keep.me"), "k");
    BackgroundTaskManager m;
    m.addUploadTasks(dir.filePath("dst"), {dir.filePath("src/x.txt")});
    QTRY_COMPARE(m.failedTasks().size(), 1);
    QVERIFY(m.tasks().first()->error->startsWith("Exception: "));
    QCOMPARE(readFile(dir.filePath("dst/x.txt/keep.me")), QByteArray("k"));
    QVERIFY(leftovers(dir.path()).isEmpty());
  }

  // The store can go while copies run; nothing is reported afterwards.
  // The copy engine never writes through a link at the destination: a task
  // copying onto one fails, and the link and the file it points to stay.
  void linkAtDestinationIsRefused() {
    QTemporaryDir dir;
    writeFile(dir.filePath("src/x.txt"), "new");
    writeFile(dir.filePath("outside/x.txt"), "outside");
    QDir().mkpath(dir.filePath("dst"));
    QVERIFY(QFile::link(dir.filePath("outside/x.txt"), dir.filePath("dst/x.txt")));
    BackgroundTaskManager m;
    m.addUploadTasks(dir.filePath("dst"), {dir.filePath("src/x.txt")});
    QTRY_COMPARE(m.failedTasks().size(), 1);
    QVERIFY2(m.tasks().first()->error->startsWith("Exception: Invalid path: "),
             qPrintable(*m.tasks().first()->error));
    QVERIFY(QFileInfo(dir.filePath("dst/x.txt")).isSymLink());
    QCOMPARE(readFile(dir.filePath("outside/x.txt")), QByteArray("outside"));
    QVERIFY(leftovers(dir.path()).isEmpty());
  }

  // A copy told to stop fails with "Copy stopped" and leaves the
  // destination as it was, without a half-made file.
  void stoppedCopyLeavesDestination() {
    QTemporaryDir dir;
    writeFile(dir.filePath("in.bin"), pattern(5000));
    writeFile(dir.filePath("out.bin"), "old");
    std::atomic<bool> stop = false;
    device_tree::CopyHooks hooks;
    hooks.chunkSize = 1000;
    hooks.stop = &stop;
    hooks.onChunk = [&stop](qint64 written) {
      if (written >= 2000) stop = true;
    };
    QString error;
    try {
      device_tree::copyFile(dir.filePath("in.bin"), dir.filePath("out.bin"), hooks);
    } catch (const Exception& e) {
      error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Copy stopped"));
    QCOMPARE(readFile(dir.filePath("out.bin")), QByteArray("old"));
    QVERIFY(leftovers(dir.path()).isEmpty());
  }

  // A folder copy is durable once its task completes: every file was forced
  // to the disk, and each folder that got files, before it was reported.
  void folderCopyIsDurableWhenCompleted() {
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 30; ++i) {
      const QString name = QStringLiteral("rec/sub%1/f%2.bin").arg(i % 3).arg(i);
      writeFile(dir.filePath(name), pattern(1000 + i));
      files << name;
    }
    std::mutex mutex;
    QStringList synced;
    AtomicFile::setSyncObserver([&](const QString& path) {
      std::lock_guard lock(mutex);
      synced << QDir::cleanPath(path);
    });
    auto restore = qScopeGuard([] { AtomicFile::setSyncObserver({}); });
    BackgroundTaskManager m;
    m.addDownloadTasks(dir.filePath("to"), {dir.filePath("rec")});
    QTRY_COMPARE(m.completedTasks().size(), 1);
    std::lock_guard lock(mutex);
    for (const QString& name : files) {
      const QString target = QDir::cleanPath(dir.filePath(QStringLiteral("to/") + name));
      QVERIFY2(synced.contains(target), qPrintable(target));
      QCOMPARE(readFile(target), readFile(dir.filePath(name)));
    }
    for (int i = 0; i < 3; ++i)
      QVERIFY(
          synced.contains(QDir::cleanPath(dir.filePath(QStringLiteral("to/rec/sub%1").arg(i)))));
    QVERIFY(leftovers(dir.filePath("to")).isEmpty());
  }

  // A folder copy stopped on the way leaves every file it copied whole and
  // the others out: no half-made file, no temporary file. Stopped early, no
  // file at all is there; stopped late, the files copied before stay.
  void stoppedFolderCopyLeavesNoPartialFiles_data() {
    QTest::addColumn<int>("stopAt");
    QTest::newRow("early") << 20;
    QTest::newRow("late") << 290;
  }
  void stoppedFolderCopyLeavesNoPartialFiles() {
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
      writeFile(dir.filePath(
                    QStringLiteral("rec/s%1/f%2.bin").arg(i % 4).arg(i, 3, 10, QLatin1Char('0'))),
                pattern(2000 + i));
    std::atomic<bool> stop = false;
    std::atomic<int> started = 0;
    QString current;
    device_tree::CopyHooks hooks;
    hooks.chunkSize = 700;
    hooks.stop = &stop;
    hooks.beforeChunk = [&](const QString& source) {
      if (source != current) {
        current = source;
        if (++started == stopAt) stop = true;
      }
    };
    QString error;
    try {
      device_tree::copyTreeNow(dir.filePath("rec"), dir.filePath("to"), hooks);
    } catch (const Exception& e) {
      error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Copy stopped"));
    QVERIFY(leftovers(dir.filePath("to")).isEmpty());
    int present = 0;
    QDirIterator it(dir.filePath("to"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString target = it.next();
      const QString source =
          dir.filePath(QStringLiteral("rec/") + QDir(dir.filePath("to")).relativeFilePath(target));
      QCOMPARE(readFile(target), readFile(source));
      ++present;
    }
    QVERIFY2(present < stopAt, qPrintable(QString::number(present)));
    if (stopAt < 100)
      QCOMPARE(present, 0);
    else
      QVERIFY(present > 0);
  }

  void destroyedWhileCopying() {
    QTemporaryDir dir;
    writeFile(dir.filePath("f.bin"), pattern(100000));
    auto* m = new BackgroundTaskManager;
    m->setChunkSize(100);
    // UNAVOIDABLE: a slow disk, so that the copy is still running when it is cancelled
    m->setChunkGate([](const QString&) { QThread::usleep(100); });
    m->addUploadTasks(dir.filePath("out"), {dir.filePath("f.bin")});
    const auto task = m->tasks().first();
    QTRY_VERIFY(task->transferredBytes > 0);
    delete m;
    QCoreApplication::processEvents();
    QVERIFY(leftovers(dir.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("out/f.bin")));
    // Stopped unfinished: told at the next start.
    const QList<UnfinishedCopy> told = BackgroundTaskManager::takeUnfinishedCopies();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].destination, dir.filePath("out/f.bin"));
  }

  // A copy task killed mid-way, as a crash or a power cut ends one, is named
  // at the next start with where it was going, once; not while it runs.
  void killedCopyToldOnceAtNextStart() {
    QTemporaryDir dir;
    writeFile(dir.filePath("Scans/scan_1.pdf"), pattern(1024 * 1024));
    {
      test::KilledCopy copy;
      QVERIFY(copy.startTask(dir.filePath("Scans"), dir.filePath("usb"), records_.path()));
      QVERIFY(BackgroundTaskManager::takeUnfinishedCopies().isEmpty());
      copy.kill();
    }
    QVERIFY(QFileInfo(dir.filePath("usb/Scans")).isDir());
    const QList<UnfinishedCopy> told = BackgroundTaskManager::takeUnfinishedCopies();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].name, QStringLiteral("Scans"));
    QCOMPARE(told[0].source, dir.filePath("Scans"));
    QCOMPARE(told[0].destination, dir.filePath("usb/Scans"));
    QVERIFY(QDir(records_.path()).isEmpty());
    QVERIFY(BackgroundTaskManager::takeUnfinishedCopies().isEmpty());
  }

  // Copies that end where the app sees them (completed, failed) are told
  // already, and leave no record to be told again.
  void endedCopiesLeaveNoRecord() {
    QTemporaryDir dir;
    writeFile(dir.filePath("Scans/scan_1.pdf"), pattern(200000));
    Gate gate;
    gate.hold("scan_1.pdf");
    BackgroundTaskManager m;
    m.setChunkSize(65536);
    m.setChunkGate(gate.gate());
    m.addDownloadTasks(dir.filePath("usb"), {dir.filePath("Scans"), dir.filePath("missing")});
    QTRY_COMPARE(m.failedTasks().size(), 1);
    // The running copy is recorded, and not taken for an ended one.
    QCOMPARE(QDir(records_.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(BackgroundTaskManager::takeUnfinishedCopies().isEmpty());
    gate.releaseAll();
    QTRY_COMPARE(m.completedTasks().size(), 1);
    QVERIFY(QDir(records_.path()).isEmpty());
    QVERIFY(BackgroundTaskManager::takeUnfinishedCopies().isEmpty());
  }

 private:
  QTemporaryDir ledger_;
  QTemporaryDir records_;
};

QTEST_MAIN(BackgroundTasksTest)
#include "test_background_tasks.moc"
