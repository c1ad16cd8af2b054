#include "services/platform/url_launcher.h"

#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "utils/channel_call.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/browser_launch"));
  return c;
}

QCborMap pathArgs(const QString& path) {
  QCborMap args;
  args.insert(QStringLiteral("path"), path);
  return args;
}

// Whether the desktop would run a file of this name. Windows drops trailing
// dots and spaces from a name, so "setup.exe. " is an .exe there; the
// extension is taken from the last dot even when it is the first character.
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

}  // namespace

QString UrlLauncher::shownInFolderNotice() {
  return QStringLiteral("This file could run a program, so its folder was opened instead");
}

QCoro::Task<bool> UrlLauncher::launch(QString url) {
  QCborMap args;
  args.insert(QStringLiteral("url"), url);
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("launch"), args);
  co_return reply.toBool();
}

QCoro::Task<OpenOutcome> UrlLauncher::openFile(QString path) {
  if (isExecutableKind(path)) {
    co_await showInFolder(path);
    co_return OpenOutcome::shownInFolder;
  }
  try {
    co_await callPlatform(channel(), QStringLiteral("openFile"), pathArgs(path));
    co_return OpenOutcome::opened;
  } catch (const PlatformException& e) {
    // The plug-in keeps the same guard: a file that gained an execute bit
    // since the check above is shown too.
    if (e.code() != QLatin1String("executable")) throw;
  }
  co_await showInFolder(path);
  co_return OpenOutcome::shownInFolder;
}

QCoro::Task<void> UrlLauncher::showInFolder(QString path) {
  co_await callPlatform(channel(), QStringLiteral("showInFolder"), pathArgs(path));
}

bool UrlLauncher::isExecutableKind(const QString& path) {
  const QFileInfo file(path);
  if (hasExecutableName(file.fileName())) return true;
  if (file.isSymLink() && hasExecutableName(QFileInfo(file.canonicalFilePath()).fileName()))
    return true;
  if (!file.exists()) return false;
  const QFile::Permissions anyExecute =
      QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  return file.isExecutable() || (file.permissions() & anyExecute);
}

}  // namespace vexo
