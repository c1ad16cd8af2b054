#pragma once

#include <QObject>

namespace vexo {

// A change-notifying store without state of its own: the upload queue lives
// in DriveProvider.
class UploadQueueManager : public QObject {
  Q_OBJECT
 public:
  UploadQueueManager() = default;

 signals:
  void changed();
};

}  // namespace vexo
