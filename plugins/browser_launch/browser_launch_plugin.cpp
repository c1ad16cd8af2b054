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
//                           opened ("not-found" otherwise), and only a
//                           document ("not-document" otherwise: see
//                           isOpenableDocument); "no-application" when nothing
//                           takes it, "open-failed" when the program that
//                           took it failed (Linux: xdg-open's outcome).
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
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "plugin_channel.h"
#if defined(Q_OS_LINUX)
#include "desktop_tool.h"
#endif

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

// The kinds of document that are handed to the desktop: those the app
// shows itself (pictures, PDF, Word and text documents, audio, video and
// spreadsheets). Any other kind (programs, scripts, links, shortcuts,
// disk images, control panel items...) could start something and is never
// opened. Windows drops trailing dots and spaces from a name, so
// "letter.pdf. " is a .pdf there and "setup.exe. " an .exe.
bool isDocumentName(const QString& fileName) {
  static const QStringList kinds = {
      QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
      QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("pdf"),
      QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("txt"),  QStringLiteral("mp3"),
      QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("mp4"),
      QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("mkv"),  QStringLiteral("xls"),
      QStringLiteral("xlsx"), QStringLiteral("csv")};
  QString name = fileName;
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && kinds.contains(name.mid(dot + 1).toLower());
}

// A document by name (a link's and the file's it leads to) without an
// execute bit.
bool isOpenableDocument(const QFileInfo& file) {
  if (!isDocumentName(file.fileName())) return false;
  if (file.isSymLink() && !isDocumentName(QFileInfo(file.canonicalFilePath()).fileName()))
    return false;
  const QFile::Permissions anyExecute =
      QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  return !(file.isExecutable() || (file.permissions() & anyExecute));
}

#if defined(Q_OS_LINUX)
// xdg-open's exit statuses: the file is missing; no program for it.
constexpr int kXdgFileMissing = 2;
constexpr int kXdgToolMissing = 3;

void answerOpen(const vexo::plugin::ToolEnd& end, MethodResult& result) {
  using vexo::plugin::ToolEnd;
  if (end.kind == ToolEnd::Kind::handedOver ||
      (end.kind == ToolEnd::Kind::exited && end.status == 0)) {
    result.success(true);
  } else if (end.kind == ToolEnd::Kind::exited && end.status == kXdgFileMissing) {
    result.error(QStringLiteral("not-found"), QStringLiteral("The file could not be found"));
  } else if (end.kind == ToolEnd::Kind::exited && end.status == kXdgToolMissing) {
    result.error(QStringLiteral("no-application"),
                 QStringLiteral("No application could open this file"));
  } else {
    result.error(QStringLiteral("open-failed"),
                 end.errors.isEmpty() ? QStringLiteral("The file could not be opened")
                                      : QStringLiteral("The file could not be opened: ") +
                                            end.errors.section(QLatin1Char('\n'), 0, 0));
  }
}
#endif

void openFile(const QString& path, std::shared_ptr<MethodResult> result) {
  const QFileInfo file(path);
  if (!file.isFile()) {
    result->error(QStringLiteral("not-found"), QStringLiteral("The file could not be found"));
    return;
  }
  if (!isOpenableDocument(file)) {
    result->error(QStringLiteral("not-document"),
                  QStringLiteral("Only documents are opened: this file could start a program"));
    return;
  }
#if defined(Q_OS_LINUX)
  // Through xdg-open itself, whose outcome is watched: the desktop services
  // start it and forget it, so a file that nothing opens would fail silently.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (tool.isEmpty()) {
    result->error(QStringLiteral("no-application"),
                  QStringLiteral("No application could open this file"));
    return;
  }
  vexo::plugin::runDesktopTool(
      tool, {QStringLiteral("xdg-open"), QUrl::fromLocalFile(file.absoluteFilePath()).toString()},
      [result](const vexo::plugin::ToolEnd& end) { answerOpen(end, *result); });
#else
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()))) {
    result->error(QStringLiteral("no-application"),
                  QStringLiteral("No application could open this file"));
    return;
  }
  result->success(true);
#endif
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
      openFile(path.toString(), result);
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
