#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vexo {

// A group of file types a dialog admits, e.g. {"Images", {"png", "jpg"}}.
// No extensions: any file.
struct XTypeGroup {
  QString label;
  QStringList extensions;
};

// The system's file dialogs, through the file-dialogs plug-in (channel
// "vexo/file_dialogs"). Each dialog is modal; the task ends when the user
// closes it. Empty texts leave the dialog's own title and button label; with
// no folder named, a dialog starts in the folder its kind (open, save,
// directory) was last used in, else in the user's Documents or home, and
// remembers the folder of the user's choice in the preferences. A dialog that
// cannot be shown throws PlatformException.
class FileDialogs {
 public:
  // One existing file, or nothing when cancelled.
  static QCoro::Task<std::optional<QString>> openFile(
      QList<XTypeGroup> acceptedTypeGroups = QList<XTypeGroup>(),
      QString initialDirectory = QString(), QString confirmButtonText = QString(),
      QString title = QString());

  // Any number of existing files in the dialog's order; empty when cancelled.
  static QCoro::Task<QStringList> openFiles(
      QList<XTypeGroup> acceptedTypeGroups = QList<XTypeGroup>(),
      QString initialDirectory = QString(), QString confirmButtonText = QString(),
      QString title = QString());

  // Where to save, starting from `suggestedName` (a file name); nothing when
  // cancelled. Asks before an existing file is chosen.
  static QCoro::Task<std::optional<QString>> getSavePath(
      QString suggestedName = QString(), QList<XTypeGroup> acceptedTypeGroups = QList<XTypeGroup>(),
      QString initialDirectory = QString(), QString confirmButtonText = QString(),
      QString title = QString());

  // An existing directory, or nothing when cancelled.
  static QCoro::Task<std::optional<QString>> getDirectoryPath(
      QString title = QString(), QString initialDirectory = QString(),
      QString confirmButtonText = QString());
};

}  // namespace vexo
