#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {

// What opening a local file did.
enum class OpenOutcome {
  opened,         // handed to the system's default application
  shownInFolder,  // a kind that can run a program: its folder was shown instead
};

// Opens addresses and local files with the user's default applications,
// through the URL-launching plug-in (channel "vexo/browser_launch").
// Failures throw PlatformException with a message for the user.
class UrlLauncher {
 public:
  // An http, https or mailto address.
  static QCoro::Task<bool> launch(QString url);
  // Opens an existing local file with its default application. A file that
  // could start a program (an executable kind, or any file with an execute
  // bit) is never opened: its folder is shown with the file selected, and
  // the outcome says so.
  static QCoro::Task<OpenOutcome> openFile(QString path);
  // Shows the folder of `path` in the file manager (the file selected where
  // the platform can).
  static QCoro::Task<void> showInFolder(QString path);
  // Whether opening `path` could start a program: an executable kind by
  // name (exe, com, bat, cmd, msi, scr, ps1, vbs, js, jar, lnk, sh, desktop,
  // AppImage, in any case) or a file with an execute bit.
  static bool isExecutableKind(const QString& path);
  // What a screen tells the user when openFile showed the folder instead.
  static QString shownInFolderNotice();
};

}  // namespace vexo
