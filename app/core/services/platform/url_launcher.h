#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {

// What opening a local file did.
enum class OpenOutcome {
  opened,         // handed to the system's default application
  shownInFolder,  // not a document: its folder was shown instead
};

// Opens addresses and local files with the user's default applications,
// through the URL-launching plug-in (channel "vexo/browser_launch").
// Failures throw PlatformException with a message for the user.
class UrlLauncher {
 public:
  // An http, https or mailto address.
  static QCoro::Task<bool> launch(QString url);
  // Opens an existing local file with its default application. Only
  // documents are opened (isOpenableKind); the folder of any other file is
  // shown with the file selected, and the outcome says so.
  static QCoro::Task<OpenOutcome> openFile(QString path);
  // Shows the folder of `path` in the file manager (the file selected where
  // the platform can).
  static QCoro::Task<void> showInFolder(QString path);
  // Whether `path` may be handed to its default application: a document
  // kind by name (file_kinds::isOpenableDocument; for a link, the file it
  // leads to as well) without an execute bit.
  static bool isOpenableKind(const QString& path);
  // What a screen tells the user when openFile showed the folder instead.
  static QString shownInFolderNotice();
};

}  // namespace vexo
