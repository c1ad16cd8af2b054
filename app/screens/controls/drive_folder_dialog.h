#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vexo {

class DriveProvider;
class LoadingWidget;

// The mode of the folder dialog.
enum class FolderType { Create, Update };

// A folder's stored colour and date as the edit dialog reads them, before
// any default applies.
struct FolderPrefill {
  std::optional<QString> color;
  std::optional<QDateTime> date;
};

// Reads the colour and the date of the sub-folder at the drive path `path`.
// In the cloud: the realtime database's record "folders/<key>", and when it
// lacks one of them the custom metadata of the folder's ".keep" object. On
// the device: the folder's ".meta.json" ("folderColor"; the date from
// "date", else "modifiedTime"), else the time of its ".keep" file. A failing
// read of the realtime database ends the reading; every failure is logged
// and leaves what was read so far.
QCoro::Task<FolderPrefill> readFolderPrefill(DriveProvider& drive, QString path);

// The message under the name input for a typed folder name, or "" when the
// name is acceptable: it must not be blank, must not hold \ / : * ? " < > |
// or a control character, must not be "." or "..", and must pass the name
// rule of records (record_rules::entryNameRefusal: no trailing dot, no
// Windows device name).
QString folderNameError(const QString& text);

}  // namespace vexo
