#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

#include "model/storage_backend.h"

namespace vexo {

// One queued upload into a drive folder. Its progress (0.0 to 1.0) and its
// status ("pending", "uploading", "completed", "failed") notify their own
// listeners when they change; setting an equal value notifies nobody.
// The item keeps the storage backend it was queued under. Whoever queued it
// may be told once how it ended: stored, failed (with the error) or dropped
// unsent (not stored, no error).
class UploadQueueItem : public QObject {
  Q_OBJECT
 public:
  UploadQueueItem(QString folder, QString name, QString localPath,
                  StorageBackend backend = StorageBackend::cloud, QObject* parent = nullptr,
                  UploadSource source = UploadSource::kept)
      : QObject(parent),
        name_(std::move(name)),
        localPath_(std::move(localPath)),
        folder_(std::move(folder)),
        backend_(backend),
        source_(source) {}
  ~UploadQueueItem() override { finish(false); }

  using Done = std::function<void(bool stored, const QString& error)>;
  void setDone(Done done) { done_ = std::move(done); }
  // Tells the one who queued the item how it ended; only the first call counts.
  void finish(bool stored, const QString& error = QString()) {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    done(stored, error);
  }

  const QString& name() const { return name_; }
  const QString& localPath() const { return localPath_; }
  const QString& folder() const { return folder_; }
  StorageBackend backend() const { return backend_; }
  UploadSource source() const { return source_; }

  double progress() const { return progress_; }
  const QString& status() const { return status_; }

  void setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged(progress_);
  }
  void setStatus(const QString& status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged(status_);
  }

 signals:
  void progressChanged(double progress);
  void statusChanged(const QString& status);

 private:
  QString name_;
  QString localPath_;
  QString folder_;
  StorageBackend backend_;
  UploadSource source_;
  double progress_ = 0.0;
  QString status_ = QStringLiteral("pending");
  Done done_;
};

}  // namespace vexo
