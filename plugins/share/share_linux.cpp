// The Linux half of sharing: the desktop's mail composer through xdg-email.
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "desktop_tool.h"
#include "share.h"

namespace vexo::share {
namespace {

using plugin::MethodResult;
using vexo::plugin::ToolEnd;

// xdg-email's exit status when a tool it needs (a mail composer) is missing.
constexpr int kXdgToolMissing = 3;
// Attachment folders of earlier shares are removed after this long (the
// composer reads its attachment when the mail is written or sent).
constexpr qint64 kAttachmentLifeMs = 24 * 3600 * 1000;
const QString kFolderPrefix = QStringLiteral("vexo-share-");

void answerFromEnd(const ToolEnd& end, MethodResult& result) {
  switch (end.kind) {
    case ToolEnd::Kind::handedOver:
      result.success(QCborValue(QCborValue::Null));
      return;
    case ToolEnd::Kind::notStarted:
      result.error(QStringLiteral("share-failed"),
                   QStringLiteral("The mail program could not be started: %1").arg(end.errors));
      return;
    case ToolEnd::Kind::exited:
      if (end.status == 0) {
        result.success(QCborValue(QCborValue::Null));
        return;
      }
      if (end.status == kXdgToolMissing) {
        result.error(QStringLiteral("no-composer"), noComposerMessage());
        return;
      }
      result.error(QStringLiteral("share-failed"),
                   !end.errors.isEmpty()
                       ? end.errors
                       : QStringLiteral("The mail program could not take the file (status %1)")
                             .arg(end.status));
      return;
    case ToolEnd::Kind::crashed:
      result.error(QStringLiteral("share-failed"),
                   !end.errors.isEmpty()
                       ? end.errors
                       : QStringLiteral("The mail program stopped before it took the file"));
      return;
  }
}

// The extension an attachment keeps: letters and digits only, else none.
QString neutralExtension(const QString& path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
  const QString suffix = QFileInfo(path).suffix();
  return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix.toLower() : QString();
}

// Removes this user's attachment folders of shares older than a day.
void removeOldAttachments(const QString& temp) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QFileInfoList entries = QDir(temp).entryInfoList(
      {kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    struct stat status {};
    if (::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &status) != 0) continue;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) continue;
    if (now - entry.lastModified().toMSecsSinceEpoch() < kAttachmentLifeMs) continue;
    QDir(entry.absoluteFilePath()).removeRecursively();
  }
}

// xdg-email hands its arguments on to some composers inside quoted text of
// their own: a file name or subject could add recipients or a body. So the
// composer gets copies of the files, named "attachment" with the file's
// plain extension, in a folder only this user can open (made new for each
// share), and no other argument that came from outside.
}  // namespace

void share(const QStringList& paths, const QString&, std::shared_ptr<MethodResult> result) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (tool.isEmpty()) {
    result->error(QStringLiteral("no-composer"), noComposerMessage());
    return;
  }
  const QString temp = QDir::tempPath();
  removeOldAttachments(temp);
  QByteArray pattern = QFile::encodeName(temp + QLatin1Char('/') + kFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    result->error(QStringLiteral("share-failed"),
                  QStringLiteral("The file could not be made ready for sharing"));
    return;
  }
  const QString folder = QFile::decodeName(pattern);
  QStringList arguments{QStringLiteral("xdg-email")};
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString copy = folder + QStringLiteral("/attachment") +
                         (i > 0 ? QStringLiteral("-%1").arg(i + 1) : QString()) +
                         neutralExtension(paths.at(i));
    if (!QFile::copy(paths.at(i), copy)) {
      QDir(folder).removeRecursively();
      result->error(QStringLiteral("share-failed"),
                    QStringLiteral("The file could not be made ready for sharing"));
      return;
    }
    arguments << QStringLiteral("--attach") << copy;
  }
  vexo::plugin::runDesktopTool(tool, arguments, [result, folder](const ToolEnd& end) {
    const bool failed = !(end.kind == ToolEnd::Kind::handedOver ||
                          (end.kind == ToolEnd::Kind::exited && end.status == 0));
    if (failed) QDir(folder).removeRecursively();
    answerFromEnd(end, *result);
  });
}

}  // namespace vexo::share
