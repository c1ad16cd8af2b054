/*
 * Makes thumbnails of device files off the UI thread. lookup answers from a per-object cache; on a
 * miss it stores a pending entry, runs make on a two-thread pool, and when the watcher finishes it
 * stores the result and emits ready. The test gate is one static shared by every instance and runs
 * on the worker before each job.
 */
#include "view/browser/file_thumbnails.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/drive_provider.h"
#include "services/storage/drive_path_guard.h"
#include "services/storage/offline_thumbnails.h"
#include "utils/exception.h"
#include "utils/job_gate.h"
#include "utils/log.h"

namespace vexo {
namespace {

// A separate pool limited to two threads, so at most two thumbnails decode at once.
struct Pool : QThreadPool {
  Pool() { setMaxThreadCount(2); }
};
Q_GLOBAL_STATIC(Pool, pool)

JobGate& gate() {
  static JobGate g;
  return g;
}

// On the worker: the file under `root`, kept inside it, decoded at `pixels`.
FileThumbnails::Lookup make(const QString& root, const QString& drivePath, QSize pixels) {
  // The test gate runs first, before any file access, so a test can hold the job back.
  gate().pass(drivePath);
  FileThumbnails::Lookup result;
  try {
    const QString full = drive_path::resolveInside(root, drivePath);
    // A path that is not a regular file gives an empty result: no path, a null image, and not
    // pending.
    if (!QFileInfo(full).isFile()) return result;
    result.path = full;
    if (const std::optional<QByteArray> bytes = offline_thumbnails::makeThumbnail(full, pixels))
      result.image = QImage::fromData(*bytes);
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("Thumbnail error: ") + describeFailure(e));
    // On an exception the path is cleared, so callers see the same result as for a missing file.
    result.path.clear();
  }
  return result;
}

}  // namespace

FileThumbnails::FileThumbnails(DriveProvider& drive, QSize pixels, QObject* parent)
    : QObject(parent), drive_(drive), pixels_(pixels) {}

void FileThumbnails::setJobGate(std::function<void(const QString& drivePath)> g) {
  gate().set(std::move(g));
}

FileThumbnails::Lookup FileThumbnails::lookup(const QString& drivePath) {
  // Any backend other than the device gives an empty Lookup, and nothing is cached.
  if (drive_.backend() != StorageBackend::device) return {};
  auto it = known_.find(drivePath);
  if (it != known_.end()) return *it;
  const QString root = drive_.deviceRootPath();
  // With no device root nothing is cached, so a later lookup tries again.
  if (root.isEmpty()) return {};
  Lookup pending;
  pending.pending = true;
  // The pending entry is stored before the job starts, so repeated lookups while it runs return
  // pending instead of starting a second job.
  known_.insert(drivePath, pending);
  auto* watcher = new QFutureWatcher<Lookup>(this);
  // The watcher is a child of this object and the connection's context is this, so the slot runs
  // on this object's thread.
  connect(watcher, &QFutureWatcher<Lookup>::finished, this, [this, watcher, drivePath] {
    watcher->deleteLater();
    known_.insert(drivePath, watcher->result());
    emit ready(drivePath);
  });
  watcher->setFuture(
      QtConcurrent::run(static_cast<QThreadPool*>(pool()), make, root, drivePath, pixels_));
  return pending;
}

}  // namespace vexo
