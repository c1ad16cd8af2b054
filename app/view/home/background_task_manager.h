#pragma once

#include <QObject>

namespace vexo {

// The app-wide store of the background copy tasks.
class BackgroundTaskManager : public QObject {
  Q_OBJECT
 public:
  BackgroundTaskManager() = default;

 signals:
  void changed();
};

}  // namespace vexo
