#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {

// Shares files through the operating system, by the sharing plug-in
// (channel "vexo/share"). On Linux the desktop's mail composer opens with
// the file attached and `subject` as the subject. Ends once the files were
// handed over; throws PlatformException with a message for the user when
// no composer exists or the hand-over fails.
class ShareClient {
 public:
  static QCoro::Task<void> shareFile(QString path, QString subject);
};

}  // namespace vexo
