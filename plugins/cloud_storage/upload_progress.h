// Progress events of one upload on "vexo/cloud_storage/progress":
// {uploadId, path, bytesTransferred, totalBytes, state}, state "running"
// (at the start, then at most every 100 ms), then once "success" or "error".
#pragma once

#include <QCborValue>
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace vexo::cloud {

class UploadProgress {
 public:
  using Emit = std::function<void(const QCborValue& event)>;
  UploadProgress(QString uploadId, QString path, Emit sink, int intervalMs = 100);

  void running(qint64 sent, qint64 total);  // rate-limited
  void success(qint64 total);
  void error();

 private:
  void send(const char* state);
  QString uploadId_;
  QString path_;
  Emit emit_;
  int intervalMs_;
  QElapsedTimer sinceLast_;
  qint64 sent_ = 0;
  qint64 total_ = 0;
};

}  // namespace vexo::cloud
