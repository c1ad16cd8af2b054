/*
 * Turns one upload's byte counts into CBOR events for a single sink. The first running() call
 * always sends, and later calls send only when the count changed and intervalMs has passed.
 * success() and error() always send, and error() repeats the last counts.
 */
#include "upload_progress.h"

#include <QCborMap>

namespace vexo::cloud {

UploadProgress::UploadProgress(QString uploadId, QString path, Emit sink, int intervalMs)
    : uploadId_(std::move(uploadId)),
      path_(std::move(path)),
      emit_(std::move(sink)),
      intervalMs_(intervalMs) {}

void UploadProgress::running(qint64 sent, qint64 total) {
  const bool first = !sinceLast_.isValid();
  // With 100 ms, new counts at 0, 40 and 120 ms send at 0 and 120 ms; a repeated count never
  // sends.
  if (!first && (sent == sent_ || sinceLast_.elapsed() < intervalMs_)) return;
  sent_ = sent;
  total_ = total;
  sinceLast_.start();
  send("running");
}

void UploadProgress::success(qint64 total) {
  sent_ = total;
  total_ = total;
  send("success");
}

void UploadProgress::error() { send("error"); }

void UploadProgress::send(const char* state) {
  QCborMap event;
  event.insert(QStringLiteral("uploadId"), uploadId_);
  event.insert(QStringLiteral("path"), path_);
  event.insert(QStringLiteral("bytesTransferred"), sent_);
  event.insert(QStringLiteral("totalBytes"), total_);
  event.insert(QStringLiteral("state"), QString::fromLatin1(state));
  emit_(event);
}

}  // namespace vexo::cloud
