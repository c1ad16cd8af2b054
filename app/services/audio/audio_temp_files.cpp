#include "services/audio/audio_temp_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "utils/log.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace vexo {
namespace {

#ifdef Q_OS_UNIX
QString userTag() { return QString::number(::getuid()); }
#endif

[[maybe_unused]] constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadUser |
                                                           QFile::WriteUser | QFile::ExeUser;

#ifdef Q_OS_UNIX
// Whether `path` is a real folder of this user's (not a link, not someone
// else's), made private.
bool ownPrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  ::mkdir(native.constData(), 0700);
  struct stat st;
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  return ::chmod(native.constData(), 0700) == 0;
}
#endif

}  // namespace

QString audioTempDirectory() {
#ifdef Q_OS_UNIX
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("vexo-audio-") + userTag());
  if (ownPrivateFolder(path)) return path;
  // The name is taken by another user's folder or a link planted in its
  // place: a fresh private folder of our own for this run instead.
  static QString fallback;
  if (fallback.isEmpty() || !ownPrivateFolder(fallback)) {
    QByteArray pattern = QFile::encodeName(path + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data())) fallback = QFile::decodeName(pattern);
    log(QStringLiteral("The audio temporary folder ") + path +
        QStringLiteral(" is not this user's; using ") + fallback);
  }
  return fallback.isEmpty() ? QDir::tempPath() : fallback;
#else
  // The temporary folder is the user's own here (under the profile).
  const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                           .filePath(QStringLiteral("vexo-audio"));
  QDir().mkpath(path);
  QFile::setPermissions(path, kOwnerOnly);
  return path;
#endif
}

void removeAudioLeftovers() {
  QDir dir(audioTempDirectory());
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                  QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const bool removed = entry.isDir() && !entry.isSymLink()
                             ? QDir(entry.filePath()).removeRecursively()
                             : QFile::remove(entry.filePath());
    if (!removed) log(QStringLiteral("Cannot remove the audio leftover ") + entry.filePath());
  }
}

}  // namespace vexo
