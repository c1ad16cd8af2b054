// Opens web and mail addresses and local files with the user's default
// applications, and shows files in the file manager.
//
// Channel "vexo/browser_launch":
//   launch {url}         -> true when the desktop took the address, false when
//                           it could not open it. Only absolute http and https
//                           addresses with a host, and mailto addresses, are
//                           opened; anything else (file:, custom schemes that
//                           start programs, relative text) answers
//                           "invalid-url" and opens nothing.
//   openFile {path}      -> true once the file was handed to its default
//                           application. Only an existing regular file is
//                           opened ("not-found" otherwise), and never one that
//                           could start a program ("executable": see
//                           isExecutableKind); "no-application" when nothing
//                           took it.
//   showInFolder {path}  -> true once the file manager was asked to show the
//                           file's folder (Windows: Explorer with the file
//                           selected). "not-found" when nothing is at `path`.
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "plugin_channel.h"

namespace {

using vexo::plugin::MethodResult;

bool isLaunchable(const QUrl& url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

// Whether a file of this name is a program or a script that the desktop
// would run when asked to open it. Windows drops trailing dots and spaces
// from a name, so "setup.exe. " is an .exe there.
bool hasExecutableName(const QString& fileName) {
  static const QStringList kinds = {
      QStringLiteral("exe"),     QStringLiteral("com"),     QStringLiteral("bat"),
      QStringLiteral("cmd"),     QStringLiteral("msi"),     QStringLiteral("scr"),
      QStringLiteral("ps1"),     QStringLiteral("vbs"),     QStringLiteral("js"),
      QStringLiteral("jar"),     QStringLiteral("lnk"),     QStringLiteral("sh"),
      QStringLiteral("desktop"), QStringLiteral("appimage")};
  QString name = fileName;
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && kinds.contains(name.mid(dot + 1).toLower());
}

// An executable kind by name (a link's or the file's it leads to) or a file
// with an execute bit.
bool isExecutableKind(const QFileInfo& file) {
  if (hasExecutableName(file.fileName())) return true;
  if (file.isSymLink() && hasExecutableName(QFileInfo(file.canonicalFilePath()).fileName()))
    return true;
  const QFile::Permissions anyExecute =
      QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  return file.isExecutable() || (file.permissions() & anyExecute);
}

void openFile(const QString& path, MethodResult& result) {
  const QFileInfo file(path);
  if (!file.isFile()) {
    result.error(QStringLiteral("not-found"), QStringLiteral("The file could not be found"));
    return;
  }
  if (isExecutableKind(file)) {
    result.error(QStringLiteral("executable"),
                 QStringLiteral("This file could run a program, so it is not opened"));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()))) {
    result.error(QStringLiteral("no-application"),
                 QStringLiteral("No application could open this file"));
    return;
  }
  result.success(true);
}

void showInFolder(const QString& path, MethodResult& result) {
  const QFileInfo file(path);
  if (!file.exists()) {
    result.error(QStringLiteral("not-found"), QStringLiteral("The file could not be found"));
    return;
  }
#if defined(Q_OS_WIN)
  const QStringList arguments = {QStringLiteral("/select,"),
                                 QDir::toNativeSeparators(file.absoluteFilePath())};
  if (!QProcess::startDetached(QStringLiteral("explorer"), arguments)) {
    result.error(QStringLiteral("no-application"), QStringLiteral("The folder could not be shown"));
    return;
  }
#else
  // The folder itself is opened: a folder is never run as a program.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()))) {
    result.error(QStringLiteral("no-application"), QStringLiteral("The folder could not be shown"));
    return;
  }
#endif
  result.success(true);
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  const QCborMap map = args.toMap();
  if (method == QLatin1String("launch")) {
    const QCborValue text = map.value(QStringLiteral("url"));
    const QUrl url(text.toString(), QUrl::StrictMode);
    if (!text.isString() || !isLaunchable(url)) {
      result->error(QStringLiteral("invalid-url"),
                    QStringLiteral("Only http, https and mailto addresses can be opened"));
      return;
    }
    result->success(QDesktopServices::openUrl(url));
  } else if (method == QLatin1String("openFile") || method == QLatin1String("showInFolder")) {
    const QCborValue path = map.value(QStringLiteral("path"));
    if (!path.isString() || path.toString().isEmpty()) {
      result->error(QStringLiteral("invalid-arguments"), QStringLiteral("A file path is required"));
      return;
    }
    if (method == QLatin1String("openFile"))
      openFile(path.toString(), *result);
    else
      showInFolder(path.toString(), *result);
  } else {
    result->notImplemented();
  }
}

}  // namespace

void BrowserLaunchPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/browser_launch", &handle);
}
