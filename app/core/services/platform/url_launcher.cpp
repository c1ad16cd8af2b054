/*
 * Opens addresses, local files and folders through the URL-launching plug-in. openFile first
 * checks the file with isOpenableKind and shows its folder instead for anything else. It also
 * falls back to the folder when the plug-in refuses the file with not-document; any other failure
 * passes to the caller.
 */
#include "services/platform/url_launcher.h"

#include <QCborMap>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "utils/channel_call.h"
#include "utils/file_kinds.h"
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

}  // namespace

QString UrlLauncher::shownInFolderNotice() {
  return QStringLiteral("Only documents are opened: this file's folder was opened instead");
}

QCoro::Task<bool> UrlLauncher::launch(QString url) {
  QCborMap args;
  args.insert(QStringLiteral("url"), url);
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("launch"), args);
  // A reply that is not a bool reads as false.
  co_return reply.toBool();
}

QCoro::Task<OpenOutcome> UrlLauncher::openFile(QString path) {
  if (!isOpenableKind(path)) {
    co_await showInFolder(path);
    co_return OpenOutcome::shownInFolder;
  }
  try {
    co_await callPlatform(channel(), QStringLiteral("openFile"), pathArgs(path));
    co_return OpenOutcome::opened;
  } catch (const PlatformException& e) {
    // The plug-in keeps the same guard: a file that gained an execute bit
    // since the check above is shown too.
    if (e.code() != QLatin1String("not-document")) throw;
  }
  co_await showInFolder(path);
  co_return OpenOutcome::shownInFolder;
}

QCoro::Task<void> UrlLauncher::showInFolder(QString path) {
  co_await callPlatform(channel(), QStringLiteral("showInFolder"), pathArgs(path));
}

bool UrlLauncher::isOpenableKind(const QString& path) {
  const QFileInfo file(path);
  if (!file_kinds::isOpenableDocument(file.fileName())) return false;
  // A link named like a document must also lead to a file with a document name, so a report.pdf
  // link that points to a script is refused.
  if (file.isSymLink() &&
      !file_kinds::isOpenableDocument(QFileInfo(file.canonicalFilePath()).fileName()))
    return false;
  if (!file.exists()) return true;  // the plug-in tells that it is missing
  const QFile::Permissions anyExecute =
      QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  // An execute bit for the owner, user, group or others makes the file not openable.
  return !(file.isExecutable() || (file.permissions() & anyExecute));
}

}  // namespace vexo
