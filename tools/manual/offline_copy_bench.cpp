// Copies a 2 GiB file (VEXO_COPY_BENCH_MIB sets another size) as a
// background task, with the tasks panel open and drawing its progress, while
// the event loop is watched for stalls, and compares the copy's time with
// `cp` of the same file in the same run. Run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "controller/background_task_manager.h"
#include "view/home/tasks/tasks_panel_dialog.h"

using namespace vexo;

class CopyBenchTest : public QObject {
  Q_OBJECT

 private slots:
  void twoGibInTheBackground() {
    const qint64 size = qEnvironmentVariableIntValue("VEXO_COPY_BENCH_MIB") > 0
                            ? qint64(qEnvironmentVariableIntValue("VEXO_COPY_BENCH_MIB")) << 20
                            : qint64(2) << 30;
    QTemporaryDir dir(QDir::homePath() + "/vexo-bench-XXXXXX");
    const QString source = dir.filePath("big.bin");
    {
      // Incompressible, not sparse.
      QFile f(source);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QByteArray block(8 << 20, Qt::Uninitialized);
      auto* words = reinterpret_cast<quint32*>(block.data());
      QRandomGenerator rng(42);
      for (qint64 written = 0; written < size; written += block.size()) {
        rng.fillRange(words, block.size() / 4);
        QCOMPARE(f.write(block.constData(), qMin<qint64>(block.size(), size - written)),
                 qMin<qint64>(block.size(), size - written));
      }
    }
    QProcess::execute("sync", {});

    auto timeCp = [&](const QString& target) {
      QElapsedTimer t;
      t.start();
      QProcess::execute("cp", {source, target});
      const qint64 ms = t.elapsed();
      QFile::remove(target);
      QProcess::execute("sync", {});
      return ms;
    };
    auto timeTask = [&](const QString& folder, qint64* worstGapMs, int* notifications) {
      BackgroundTaskManager tasks;
      // The tasks panel open over a window, drawing every progress update.
      ui::Navigator window;
      window.resize(1280, 720);
      window.show();
      window.push(new QWidget);
      TasksPanelDialog::show(&window, tasks);
      int changes = 0;
      connect(&tasks, &BackgroundTaskManager::changed, [&] { ++changes; });
      // The event loop's heartbeat: a 5 ms timer; the longest gap between
      // its ticks is the longest time the UI thread could not draw.
      QElapsedTimer beat;
      qint64 worst = 0;
      QTimer heart;
      heart.setInterval(5);
      connect(&heart, &QTimer::timeout, [&] { worst = qMax(worst, beat.restart()); });
      QElapsedTimer t;
      t.start();
      beat.start();
      heart.start();
      tasks.addUploadTasks(folder, {source});
      while (tasks.activeCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      const qint64 ms = t.elapsed();
      heart.stop();
      *worstGapMs = worst;
      *notifications = changes;
      [&] { QCOMPARE(tasks.completedTasks().size(), 1); }();
      QFile::remove(QDir(folder).filePath("big.bin"));
      QProcess::execute("sync", {});
      return ms;
    };

    timeCp(dir.filePath("warm.bin"));  // the source in the page cache for both
    qint64 bestCp = std::numeric_limits<qint64>::max();
    qint64 bestTask = std::numeric_limits<qint64>::max();
    qint64 worstGap = 0;
    int notifications = 0;
    for (int round = 0; round < 3; ++round) {
      bestCp = qMin(bestCp, timeCp(dir.filePath("cp.bin")));
      qint64 gap = 0;
      int changes = 0;
      bestTask = qMin(bestTask, timeTask(dir.filePath("task"), &gap, &changes));
      worstGap = qMax(worstGap, gap);
      notifications = qMax(notifications, changes);
    }
    const double ratio = double(bestCp) / double(bestTask);
    qInfo(
        "size %lld MiB: cp %lld ms, background task %lld ms, throughput %.0f%% of cp; "
        "longest event-loop gap %lld ms; %d notifications",
        size >> 20, bestCp, bestTask, ratio * 100, worstGap, notifications);
    QVERIFY2(ratio >= 0.8, "slower than 80% of cp");
    QVERIFY2(worstGap <= 100, "the UI thread stalled");
  }
};

QTEST_MAIN(CopyBenchTest)
#include "offline_copy_bench.moc"
