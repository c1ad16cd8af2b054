#include "services/audio/audio_temp_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "utils/log.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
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

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

}  // namespace

QString audioTempDirectory() {
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("vexo-audio-") + userTag());
  const QFileInfo info(path);
  // Another user's folder, or a link planted in its place, is never used.
  if (info.isSymLink() || (info.exists() && !info.isDir())) QFile::remove(path);
  if (!QFileInfo::exists(path)) QDir().mkpath(path);
  QFile::setPermissions(path, kOwnerOnly);
  return path;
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
