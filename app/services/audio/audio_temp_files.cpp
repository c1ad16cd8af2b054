#include "services/audio/audio_temp_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "utils/log.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace vexo {
namespace {

QString userTag() {
#ifdef Q_OS_UNIX
  return QString::number(::getuid());
#else
  QString name = qEnvironmentVariable("USERNAME");
  name.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
  return name.isEmpty() ? QStringLiteral("user") : name;
#endif
}

[[maybe_unused]] constexpr QFile::Permissions kOwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
    QFile::ExeUser;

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
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("vexo-audio-") + userTag());
#ifdef Q_OS_UNIX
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
