/*
 * Copies files and folders for upload and download tasks, running at most kRunSlots at once on a
 * private thread pool. Each started task gets a Run that it shares with its worker. The worker
 * writes atomic counters, and a 100 ms timer on the UI thread copies them into the task. The
 * outcome comes back as a queued finishRun, which frees the slot and starts the next pending task.
 * A CopyRecord is held for each run so that a copy cut short by a crash or by the store's end is
 * reported at the next start through takeUnfinishedCopies.
 */
#include "controller/background_task_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/copy_record.h"
#include "services/storage/device_tree.h"
#include "utils/exception.h"

namespace vexo {

// What a worker shares with the UI thread while it copies.
struct BackgroundTaskManager::Run {
  TaskPtr task;
  QString source;
  QString destination;
  qint64 chunkSize = 0;
  ChunkGate gate;
  // Shared with the store; only the destructor sets it. The copy hooks get it, and the worker
  // reads it before posting its outcome.
  std::shared_ptr<std::atomic<bool>> stopping;
  // Written by the worker, read by the UI thread's progress timer.
  std::atomic<qint64> totalBytes{-1};  // -1: not read yet (or a folder)
  std::atomic<qint64> transferredBytes{0};
  std::atomic<int> filesCopied{0};
  std::atomic<int> fileCount{-1};  // -1: not a folder run (yet)
  // Held from the start of the copy until it ends, so that a copy the
  // process ends with (a crash, a kill) is told at the next start.
  std::unique_ptr<CopyRecord> record;
  std::atomic<bool> copied{false};  // the worker copied it whole
};

BackgroundTaskManager::BackgroundTaskManager()
    : stopping_(std::make_shared<std::atomic<bool>>(false)) {
  pool_.setMaxThreadCount(kRunSlots);
  progressTimer_.setInterval(100);
  connect(&progressTimer_, &QTimer::timeout, this, &BackgroundTaskManager::collectProgress);
}

BackgroundTaskManager::~BackgroundTaskManager() {
  // Runs cannot be cancelled by the user; only the end of the store stops
  // them, and the workers must be gone before it is.
  stopping_->store(true);
  // Blocks until every worker has returned. The copy hooks already hold the stop flag set just
  // above.
  pool_.waitForDone();
  // A copy stopped before it finished (the app closes) is told at the next
  // start, as one a crash ends.
  for (const std::shared_ptr<Run>& run : runs_)
    if (!run->copied.load()) run->record->keep();
}

void BackgroundTaskManager::addUploadTasks(const QString& targetFolder,
                                           const QStringList& sourcePaths) {
  addTasks(TaskType::upload, targetFolder, sourcePaths);
}

void BackgroundTaskManager::addUploadTask(const QString& targetFolder, const QString& sourcePath,
                                          const QString& storedName) {
  addTasks(TaskType::upload, targetFolder, {sourcePath}, storedName);
}

void BackgroundTaskManager::addDownloadTasks(const QString& targetFolder,
                                             const QStringList& sourcePaths) {
  addTasks(TaskType::download, targetFolder, sourcePaths);
}

void BackgroundTaskManager::addTasks(TaskType type, const QString& targetFolder,
                                     const QStringList& sourcePaths, const QString& storedName) {
  for (const QString& source : sourcePaths) {
    auto task = std::make_shared<BackgroundTask>();
    // Without storedName, the name is the last part of the cleaned path, so "/a/b/" becomes "/a/b"
    // and gives "b", which also names a folder's copy in targetFolder.
    task->name = storedName.isEmpty() ? QFileInfo(QDir::cleanPath(source)).fileName() : storedName;
    // The id is "<ms>_<name>"; retryTask finds a task by it.
    task->id = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') + task->name;
    task->type = type;
    task->source = source;
    task->destination = QDir(targetFolder).filePath(task->name);
    // Each task is prepended, so the last path of the call sits first in _tasks, and _processQueue
    // starts it first.
    _tasks.prepend(task);
  }
  emit changed();
  _processQueue();
}

QList<UnfinishedCopy> BackgroundTaskManager::takeUnfinishedCopies() {
  return CopyRecord::takeUnfinished();
}

// An unknown id changes nothing and emits nothing.
void BackgroundTaskManager::retryTask(const QString& id) {
  for (const TaskPtr& task : _tasks) {
    if (task->id != id) continue;
    task->status = TaskStatus::pending;
    task->progress = 0.0;
    task->error.reset();
    task->transferredBytes = 0;
    emit changed();
    _processQueue();
    return;
  }
}

// Pending and running tasks stay; finished ones of either outcome go.
void BackgroundTaskManager::clearCompleted() {
  _tasks.removeIf([](const TaskPtr& task) {
    return task->status == TaskStatus::completed || task->status == TaskStatus::failed;
  });
  emit changed();
}

QList<BackgroundTaskRef> BackgroundTaskManager::select(
    const QList<TaskPtr>& tasks, const std::function<bool(const BackgroundTask&)>& keep) {
  QList<BackgroundTaskRef> out;
  for (const TaskPtr& task : tasks)
    if (keep(*task)) out.append(task);
  return out;
}

QList<BackgroundTaskRef> BackgroundTaskManager::tasks() const {
  return select(_tasks, [](const BackgroundTask&) { return true; });
}

QList<BackgroundTaskRef> BackgroundTaskManager::activeTasks() const {
  return select(_tasks, [](const BackgroundTask& t) {
    return t.status == TaskStatus::pending || t.status == TaskStatus::inProgress;
  });
}

int BackgroundTaskManager::activeCount() const { return int(activeTasks().size()); }

QList<BackgroundTaskRef> BackgroundTaskManager::completedTasks() const {
  return select(_tasks, [](const BackgroundTask& t) { return t.status == TaskStatus::completed; });
}

QList<BackgroundTaskRef> BackgroundTaskManager::failedTasks() const {
  return select(_tasks, [](const BackgroundTask& t) { return t.status == TaskStatus::failed; });
}

double BackgroundTaskManager::overallProgress() const { return overallProgressOf(tasks()); }

// Pending and running tasks are averaged first. For example, one pending at 0.0, one running at
// 0.5 and one completed give 0.5 / 2 = 0.25. With none active, the result is the completed share:
// 3 completed and 1 failed give 0.75.
double BackgroundTaskManager::overallProgressOf(const QList<BackgroundTaskRef>& tasks) {
  if (tasks.isEmpty()) return 0.0;
  double sum = 0.0;
  int active = 0;
  int completed = 0;
  for (const BackgroundTaskRef& task : tasks) {
    if (task->status == TaskStatus::completed) ++completed;
    if (task->status != TaskStatus::pending && task->status != TaskStatus::inProgress) continue;
    sum += task->progress;
    ++active;
  }
  if (active > 0) return sum / double(active);
  return double(completed) / double(tasks.size());
}

void BackgroundTaskManager::_processQueue() {
  // Newest first: of one add call the last path starts first.
  const QList<TaskPtr> pending = [this] {
    QList<TaskPtr> out;
    for (const TaskPtr& task : _tasks)
      if (task->status == TaskStatus::pending) out.append(task);
    return out;
  }();
  for (const TaskPtr& task : pending) {
    // Stops once every slot is taken; finishRun frees a slot and calls this again.
    if (_runningCount >= kRunSlots) break;
    ++_runningCount;
    _executeTask(task);
  }
}

void BackgroundTaskManager::_executeTask(const TaskPtr& task) {
  task->status = TaskStatus::inProgress;
  emit changed();

  auto run = std::make_shared<Run>();
  run->task = task;
  run->source = task->source;
  run->destination = task->destination;
  run->chunkSize = chunkSize_;
  run->gate = chunkGate_;
  run->stopping = stopping_;
  // Exists from the start of the copy until finishRun resets it, or until the destructor keeps it.
  run->record = std::make_unique<CopyRecord>(task->name, task->source, task->destination);
  runs_.append(run);
  // The timer runs only while a run exists; finishRun stops it when runs_ empties.
  if (!progressTimer_.isActive()) progressTimer_.start();

  // The store outlives its workers (its destructor waits for them), and an
  // outcome posted while it is being destroyed is dropped with its events.
  BackgroundTaskManager* self = this;
  (void)QtConcurrent::run(&pool_, [self, run] {
    RunOutcome outcome = runCopy(*run);
    // Set before the stop check so the destructor can tell a completed copy even when its outcome
    // is never posted.
    if (outcome.ok) run->copied.store(true);
    // Once stopping, nothing is posted; the destructor deals with this run's record.
    if (run->stopping->load()) return;
    QMetaObject::invokeMethod(
        self, [self, run, outcome] { self->finishRun(run, outcome); }, Qt::QueuedConnection);
  });
}

BackgroundTaskManager::RunOutcome BackgroundTaskManager::runCopy(Run& run) {
  RunOutcome outcome;
  device_tree::CopyHooks hooks;
  hooks.chunkSize = run.chunkSize;
  hooks.stop = run.stopping.get();
  if (run.gate) hooks.beforeChunk = run.gate;
  try {
    const QFileInfo source(run.source);
    if (source.isFile()) {
      outcome.isFile = true;
      outcome.totalBytes = source.size();
      run.totalBytes.store(outcome.totalBytes);
      // Source and destination are the same entry, so it counts as fully transferred with no bytes
      // copied.
      if (device_tree::sameEntry(run.source, run.destination)) {
        // The file is already where it should go: copying it onto itself
        // would only put it at risk.
        outcome.transferredBytes = outcome.totalBytes;
      } else {
        hooks.onChunk = [&run](qint64 written) { run.transferredBytes.store(written); };
        outcome.transferredBytes = device_tree::copyFile(run.source, run.destination, hooks);
      }
    } else if (source.isDir()) {
      // A folder tracks files, not bytes: isFile stays false, so finishRun leaves the task's byte
      // fields as they are.
      if (!device_tree::sameEntry(run.source, run.destination)) {
        device_tree::TreeCopy how;
        how.onListed = [&run](int files) { run.fileCount.store(files); };
        how.onFile = [&run](int done) { run.filesCopied.store(done); };
        device_tree::copyTreeNow(run.source, run.destination, hooks, how);
      }
    } else {
      throw Exception(QStringLiteral("Source file not found: ") + run.source);
    }
    outcome.ok = true;
  } catch (const Exception& failure) {
    outcome.error = failure.toString();
  } catch (const std::exception& failure) {
    outcome.error = QStringLiteral("Exception: ") + QString::fromLocal8Bit(failure.what());
  }
  // A failed file keeps the byte count of the last chunk the hook reported.
  if (!outcome.ok && outcome.isFile) outcome.transferredBytes = run.transferredBytes.load();
  return outcome;
}

void BackgroundTaskManager::finishRun(const std::shared_ptr<Run>& run, const RunOutcome& outcome) {
  runs_.removeOne(run);
  // The copy ended and its result is now set on the task, so the record is released instead of
  // kept.
  run->record.reset();  // ended, and told below
  if (runs_.isEmpty()) progressTimer_.stop();
  BackgroundTask& task = *run->task;
  if (outcome.isFile) {
    task.totalBytes = outcome.totalBytes;
    task.transferredBytes = outcome.transferredBytes;
  }
  if (outcome.ok) {
    task.status = TaskStatus::completed;
    task.progress = 1.0;
  } else {
    // Progress keeps the value reached.
    if (outcome.isFile && task.totalBytes > 0)
      task.progress = double(task.transferredBytes) / double(task.totalBytes);
    task.status = TaskStatus::failed;
    task.error = outcome.error;
  }
  --_runningCount;
  emit changed();
  _processQueue();
}

void BackgroundTaskManager::collectProgress() {
  bool moved = false;
  for (const std::shared_ptr<Run>& run : runs_) {
    BackgroundTask& task = *run->task;
    const int fileCount = run->fileCount.load();
    // A listed folder reports files copied over files listed, e.g. 3 of 12 gives 0.25. An empty
    // folder (count 0) falls through, and since its totalBytes stays -1 it is skipped.
    if (fileCount > 0) {
      const double progress = double(run->filesCopied.load()) / double(fileCount);
      if (progress != task.progress) {
        task.progress = progress;
        moved = true;
      }
      continue;
    }
    const qint64 total = run->totalBytes.load();
    // A total of -1 means the file is not read yet, or the folder is not listed yet.
    if (total < 0) continue;
    const qint64 written = run->transferredBytes.load();
    if (total != task.totalBytes || written != task.transferredBytes) {
      task.totalBytes = total;
      task.transferredBytes = written;
      task.progress = total > 0 ? double(written) / double(total) : 0.0;
      moved = true;
    }
  }
  // Emits only when a value moved, so ticks with nothing new stay silent.
  if (moved) emit changed();
}

}  // namespace vexo
