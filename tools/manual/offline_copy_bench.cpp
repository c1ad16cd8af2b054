// One background copy of a folder, the whole of it, as the app makes it:
//
//   offline_copy_bench <source folder> <target folder>
//
// copies <source folder> into <target folder> (as <target folder>/<its
// name>) as a background task, with the tasks panel open over a window and
// drawing its progress, and exits when the task has ended. A 10 ms timer on
// the UI thread records the longest time between two of its firings while
// the copy runs. Prints one JSON line: the outcome ("completed" or the
// error), the seconds from the task's start to its end, the longest gap in
// milliseconds and the number of change notifications the tasks sent.
// tools/bench_folder_copy.py times the whole process against `cp -r`.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

#include "controller/background_task_manager.h"
#include "view/home/tasks/tasks_panel_dialog.h"

using namespace vexo;

namespace {

// The time this thread has waited on a run queue so far, from
// /proc/thread-self/schedstat (0 where the system does not tell).
qint64 runQueueWaitNs() {
  QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = stat.readAll().split(' ');
  return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: offline_copy_bench <source folder> <target folder>\n");
    return 2;
  }
  const QString source = QDir(args.at(1)).absolutePath();
  const QString target = QDir(args.at(2)).absolutePath();

  BackgroundTaskManager tasks;
  ui::Navigator window;
  window.resize(1280, 720);
  window.show();
  window.push(new QWidget);
  TasksPanelDialog::show(&window, tasks);

  int changes = 0;
  QEventLoop done;
  QObject::connect(&tasks, &BackgroundTaskManager::changed, [&] {
    ++changes;
    if (tasks.activeCount() == 0) done.quit();
  });
  QElapsedTimer clock;
  QElapsedTimer beat;
  qint64 longest = 0;
  qint64 longestAt = 0;
  // Of the longest gap, the time the UI thread was ready to run but waited
  // for a processor (the machine's load, not the app's work).
  qint64 longestQueued = 0;
  qint64 queued = runQueueWaitNs();
  QTimer heart;
  heart.setTimerType(Qt::PreciseTimer);
  heart.setInterval(10);
  QObject::connect(&heart, &QTimer::timeout, [&] {
    const qint64 waited = runQueueWaitNs();
    if (beat.nsecsElapsed() > longest) {
      longest = beat.nsecsElapsed();
      longestAt = clock.nsecsElapsed();
      longestQueued = waited - queued;
    }
    queued = waited;
    beat.restart();
  });

  // The window drawn once before the copy starts: its first frame is the
  // start-up's, not the copy's.
  window.repaint();
  QCoreApplication::processEvents();
  clock.start();
  beat.start();
  heart.start();
  tasks.addDownloadTasks(target, {source});
  if (tasks.activeCount() > 0) done.exec();
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  longest = qMax(longest, beat.nsecsElapsed());
  heart.stop();

  const QList<BackgroundTaskRef> all = tasks.tasks();
  const bool completed = all.size() == 1 && all.first()->status == TaskStatus::completed;
  QJsonObject line;
  line.insert(QStringLiteral("outcome"),
              completed ? QStringLiteral("completed")
                        : (all.isEmpty() ? QStringLiteral("no task")
                                         : all.first()->error.value_or(QStringLiteral("failed"))));
  line.insert(QStringLiteral("seconds"), seconds);
  line.insert(QStringLiteral("longest_gap_ms"), double(longest) / 1e6);
  line.insert(QStringLiteral("longest_gap_at_s"), double(longestAt) / 1e9);
  line.insert(QStringLiteral("longest_gap_queued_ms"), double(longestQueued) / 1e6);
  line.insert(QStringLiteral("notifications"), changes);
  std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  return completed ? 0 : 1;
}
