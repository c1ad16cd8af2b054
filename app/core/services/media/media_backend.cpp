/*
 * Picks Qt Multimedia's back end from the plug-in files that are actually present. availableIn
 * reads each plug-in's metadata without loading it and collects the back-end keys. choose ranks
 * those keys against the requested name. ensureChosen runs the two once per process and writes the
 * result into QT_MEDIA_BACKEND, so it must run before the first media object is created.
 */
#include "services/media/media_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <mutex>

#include "utils/log.h"

namespace vexo::media_backend {
namespace {

// The back ends a plug-in file serves, from the meta data that Qt reads
// without loading it; none for a file that is not a plug-in of this Qt.
QStringList keysOf(const QFileInfo& file) {
  // An empty file has no metadata to read and is skipped.
  if (file.size() == 0) return {};
  const QJsonObject meta = QPluginLoader(file.absoluteFilePath())
                               .metaData()
                               .value(QStringLiteral("MetaData"))
                               .toObject();
  QStringList keys;
  // Keys are lower-cased, so a requested name matches only when it is written in lower case.
  for (const QJsonValue& key : meta.value(QStringLiteral("Keys")).toArray())
    if (key.isString() && !key.toString().isEmpty()) keys << key.toString().toLower();
  return keys;
}

}  // namespace

QStringList availableIn(const QStringList& multimediaFolders) {
  QStringList found;
  for (const QString& folder : multimediaFolders) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
      // Only names with the platform's library suffix are inspected; other files in the folder are
      // passed over.
      if (!QLibrary::isLibrary(file.fileName())) continue;
      for (const QString& key : keysOf(file))
        if (!found.contains(key)) found << key;
    }
  }
  return found;
}

std::optional<QString> choose(const QStringList& available, const QString& requested) {
  // With available {"gstreamer", "ffmpeg"}, requesting "gstreamer" gives "gstreamer", while no
  // request gives "ffmpeg" from the preference list below.
  if (!requested.isEmpty() && available.contains(requested)) return requested;
  for (const char* preferred : {"ffmpeg", "windows", "darwin", "android"})
    if (available.contains(QLatin1String(preferred))) return QString::fromLatin1(preferred);
  if (!available.isEmpty()) return available.first();
  return std::nullopt;
}

std::optional<QString> ensureChosen() {
  static std::once_flag once;
  static std::optional<QString> chosen;
  // call_once makes the scan and the environment change happen exactly once, even when several
  // threads ask at the same time; later calls return the stored result.
  std::call_once(once, [] {
    QStringList folders;
    for (const QString& path : QCoreApplication::libraryPaths())
      folders << path + QStringLiteral("/multimedia");
    const QStringList available = availableIn(folders);
    const QString requested = qEnvironmentVariable("QT_MEDIA_BACKEND");
    chosen = choose(available, requested);
    if (chosen) {
      // Overwrites any request the process started with, so Qt loads exactly the back end found
      // here.
      qputenv("QT_MEDIA_BACKEND", chosen->toUtf8());
    } else {
      qunsetenv("QT_MEDIA_BACKEND");
      log(lcAudio(),
          QStringLiteral("No media back end is installed: audio cannot be played or recorded"));
    }
    // A request that was not honoured is logged, whether another back end replaced it or none was
    // found.
    if (!requested.isEmpty() && chosen != requested)
      log(lcAudio(), QStringLiteral("The media back end \"%1\" is not installed").arg(requested));
  });
  return chosen;
}

}  // namespace vexo::media_backend
