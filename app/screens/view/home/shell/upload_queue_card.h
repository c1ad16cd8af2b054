#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "model/storage_upload_queue_item.h"
#include "view/home/shell/upload_queue_row.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vexo {

// The floating card over the page area while the upload queue is not empty
// (`_buildFloatingUploadQueueCard`): "Uploading <n> file(s)..." and one row
// per queued item, the list at most 180 high.
class UploadQueueCard : public QWidget {
  Q_OBJECT
 public:
  explicit UploadQueueCard(QWidget* parent = nullptr);
  // Follows the store's queue; hides itself when the queue is empty.
  void refresh(const QList<UploadQueueItem*>& queue);
  QString titleText() const;
  QList<UploadQueueRow*> rows() const { return rows_; }
  static QString titleFor(qsizetype count);
  static constexpr int kWidth = 320;
  static constexpr int kMaxListHeight = 180;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QList<UploadQueueRow*> rows_;
  QList<UploadQueueItem*> shown_;
};

}  // namespace vexo
