#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

#include "controls/app_confirm_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo {

class DriveProvider;
class Spinner;

// The new name of a renamed file: the typed text trimmed, and the old
// name's extension after a "." when the old name has one. A name without a
// "." keeps none (it would otherwise gain its whole old name as an
// extension).
QString renamedFileName(const QString& oldName, const QString& typed);

// The confirmation that deletes one drive file ("Delete file?"); open it
// with AppConfirmDialog::open.
class DeleteFile {
 public:
  static AppConfirmDialog* make(DriveProvider& drive, const QString& name, const QString& path);
};

// The confirmation that deletes a drive folder with everything in it; as
// DeleteFile.
class DeleteFolder {
 public:
  static AppConfirmDialog* make(DriveProvider& drive, const QString& title, const QString& path,
                                const QString& name);
};

}  // namespace vexo
