#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "controller/copy_record.h"

namespace vexo {

// The kind of a copy task; only the icon of its row depends on it.
enum class TaskType { upload, download };

// Where a copy task stands, in this order.
enum class TaskStatus { pending, inProgress, completed, failed };

// One copy task. The manager owns the record; readers hold shared references
// and read the fields as they change (on the UI thread only).
struct BackgroundTask {
  QString id;    // epoch milliseconds, "_" and the source's base name
  QString name;  // the source's base name
  TaskType type = TaskType::upload;
  QString source;       // full path of the file or folder copied
  QString destination;  // the target folder joined with `name`
  TaskStatus status = TaskStatus::pending;
  double progress = 0.0;  // 0.0 to 1.0
  std::optional<QString> error;
  qint64 totalBytes = 0;        // a file run's source length; never set for a folder
  qint64 transferredBytes = 0;  // bytes written so far by a file run
};

using BackgroundTaskRef = std::shared_ptr<const BackgroundTask>;

// The app-wide store of the background copy tasks inside the local file
// system: an "upload" copies picked files into the device folder a page
// shows, a "download" copies device folders or files into a folder the user
// picks.
//
// Tasks are listed newest first. At most three copy at once; the others wait
// as `pending`:
//
//   add ──> pending ──(free slot)──> inProgress ──> completed
//              ^                          └───────> failed ──(retryTask)──┐
//              └──────────────────────────────────────────────────────────┘
//
// The copying itself runs on worker threads, a file in chunks that never
// hold it whole in memory. A file is written to a hidden temporary file
// beside its destination and renamed over it once complete, so a destination
// is whole or untouched. A task whose destination is its own source (a file
// picked from the very folder it is copied into) copies nothing and leaves
// the source as it is. Symbolic links inside a copied folder are skipped,
// never followed.
//
// Every field of a task changes on the UI thread only. Progress from the
// workers is collected there on a timer, so listeners hear at most about 10
// progress notifications a second however fast the chunks or files go; every
// change of status notifies at once.
class BackgroundTaskManager : public QObject {
  Q_OBJECT
 public:
  BackgroundTaskManager();
  ~BackgroundTaskManager() override;

  static constexpr int kRunSlots = 3;

  void addUploadTasks(const QString& targetFolder, const QStringList& sourcePaths);
  // One upload stored under `storedName` rather than the source's own name
  // (a file kept beside another of its name).
  void addUploadTask(const QString& targetFolder, const QString& sourcePath,
                     const QString& storedName);
  void addDownloadTasks(const QString& targetFolder, const QStringList& sourcePaths);
  // The first task with `id` back to pending, from the first byte. An unknown
  // id does nothing.
  void retryTask(const QString& id);
  // The copies of earlier runs of the app that ended with their process
  // (a crash, a kill, a power cut) before they finished, each named once:
  // the doctor is told so that they can be run again. Every copy this store
  // runs is recorded while it runs (CopyRecord).
  static QList<UnfinishedCopy> takeUnfinishedCopies();
  // Removes every completed and every failed task; always notifies.
  void clearCompleted();

  QList<BackgroundTaskRef> tasks() const;
  QList<BackgroundTaskRef> activeTasks() const;
  int activeCount() const;
  bool hasActiveTasks() const { return activeCount() > 0; }
  QList<BackgroundTaskRef> completedTasks() const;
  QList<BackgroundTaskRef> failedTasks() const;
  // 0.0 without tasks; while some are active, the mean progress of the
  // active ones; when none is, the share of the finished tasks that
  // completed (a failed task keeps it below 1.0).
  double overallProgress() const;
  static double overallProgressOf(const QList<BackgroundTaskRef>& tasks);
  int runningCount() const { return _runningCount; }

  // ---- Seams for the tests ---------------------------------------------------
  // Bytes read or copied at a time.
  void setChunkSize(qint64 bytes) { chunkSize_ = bytes; }
  // Called on the worker before every chunk with the file being copied.
  using ChunkGate = std::function<void(const QString& sourceFile)>;
  void setChunkGate(ChunkGate gate) { chunkGate_ = std::move(gate); }

 signals:
  void changed();

 private:
  using TaskPtr = std::shared_ptr<BackgroundTask>;
  struct Run;
  struct RunOutcome {
    bool ok = false;
    QString error;
    bool isFile = false;
    qint64 totalBytes = 0;
    qint64 transferredBytes = 0;
  };

  void addTasks(TaskType type, const QString& targetFolder, const QStringList& sourcePaths,
                const QString& storedName = QString());
  void _processQueue();
  void _executeTask(const TaskPtr& task);
  void finishRun(const std::shared_ptr<Run>& run, const RunOutcome& outcome);
  // Moves worker progress into the running tasks; notifies when it changed.
  void collectProgress();
  static RunOutcome runCopy(Run& run);
  static QList<BackgroundTaskRef> select(const QList<TaskPtr>& tasks,
                                         const std::function<bool(const BackgroundTask&)>& keep);

  QList<TaskPtr> _tasks;
  int _runningCount = 0;
  QList<std::shared_ptr<Run>> runs_;
  QThreadPool pool_;
  QTimer progressTimer_;
  std::shared_ptr<std::atomic<bool>> stopping_;
  qint64 chunkSize_ = 4 * 1024 * 1024;
  ChunkGate chunkGate_;
};

}  // namespace vexo
