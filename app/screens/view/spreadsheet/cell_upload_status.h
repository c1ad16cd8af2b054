#pragma once

#include <QObject>
#include <QString>

namespace vexo {

// The upload state of one image cell: a progress from 0 to 1 and a status
// text ("idle", "uploading", "completed" or "failed"). Each says when it
// changes to a different value.
class CellUploadStatus : public QObject {
  Q_OBJECT
 public:
  explicit CellUploadStatus(QObject* parent = nullptr) : QObject(parent) {}

  double progress() const { return progress_; }
  void setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged(progress);
  }
  QString status() const { return status_; }
  void setStatus(const QString& status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged(status);
  }
  bool isUploading() const { return status_ == QLatin1String("uploading"); }

 signals:
  void progressChanged(double progress);
  void statusChanged(const QString& status);

 private:
  double progress_ = 0.0;
  QString status_ = QStringLiteral("idle");
};

}  // namespace vexo
