#pragma once

#include <QPointer>
#include <QWidget>

#include "model/storage_upload_queue_item.h"

namespace vexo {

// One queued upload in the floating card: the file name, the progress as a
// whole percentage (truncated) and a thin bar. It follows its item's
// progress by itself.
class UploadQueueRow : public QWidget {
  Q_OBJECT
 public:
  UploadQueueRow(UploadQueueItem* item, QWidget* parent = nullptr);
  UploadQueueItem* item() const { return item_; }
  QString percentText() const;
  double progress() const { return progress_; }
  static QString percentFor(double progress);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<UploadQueueItem> item_;
  QString name_;
  double progress_ = 0;
};

}  // namespace vexo
