#include "services/audio/voice_note_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/files/file_tree.h"
#include "utils/shared_preferences.h"

namespace vexo::voice_notes {
namespace {

QString& rootSetting() {
  static QString value;
  return value;
}

[[noreturn]] void refuseFolder(const QString& path, const QString& why) {
  throw Exception(QStringLiteral("Cannot use the voice notes folder %1: %2").arg(path, why));
}

// Makes `path` a folder that only the user can open when it is missing. One
// that is there already must be a folder of this user and no link; its
// rights are not changed (the app may not have made it).
void ensurePrivateFolder(const QString& path) {
  if (!file_tree::present(path) &&
      !QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
      !file_tree::present(path))
    refuseFolder(path, QStringLiteral("it cannot be made"));
  // Judged after the making: whatever took the name meanwhile is judged too.
  const QFileInfo info(path);
  if (file_tree::isLink(info)) refuseFolder(path, QStringLiteral("it is a link"));
  if (!info.isDir()) refuseFolder(path, QStringLiteral("it is not a folder"));
#ifdef Q_OS_UNIX
  if (info.ownerId() != ::getuid()) refuseFolder(path, QStringLiteral("another user owns it"));
#endif
}

}  // namespace

void setRoot(const QString& root) { rootSetting() = root; }

QString root() {
  if (!rootSetting().isEmpty()) return rootSetting();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/voice_notes");
}

QString folderOf(const QString& doctorId) {
  // The id names a folder: digits only.
  bool number = false;
  doctorId.toLongLong(&number);
  if (!number) throw Exception(QStringLiteral("No doctor is signed in"));
  const QString base = QDir::cleanPath(root());
  // The app's data location itself is the user's, wherever it lies.
  if (!QDir().mkpath(QFileInfo(base).path()))
    refuseFolder(base, QStringLiteral("its parent cannot be made"));
  ensurePrivateFolder(base);
  const QString path = base + QLatin1Char('/') + doctorId;
  ensurePrivateFolder(path);
  return path;
}

QString currentFolder() {
  const std::optional<qint64> id =
      SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  if (!id) throw Exception(QStringLiteral("No doctor is signed in"));
  return folderOf(QString::number(*id));
}

NoteFile noteFor(const QString& folder, StorageBackend backend, const QString& syncFolder) {
  NoteFile note;
  note.folderId = folder;
  note.backend = backend;
  if (backend != StorageBackend::device || !drive_path::isAbsolute(folder) ||
      syncFolder.isEmpty() || !drive_path::isInside(syncFolder, folder))
    return note;
  const QString base = QFileInfo(syncFolder).canonicalFilePath();
  const QString target = QFileInfo(folder).canonicalFilePath();
  const QString relative = QDir(base).relativeFilePath(target);
  try {
    note.folderId = drive_path::checked(relative);
    note.inSyncFolder = true;
  } catch (const std::exception&) {
    // The sync folder itself, or a name the guard refuses: kept as it is,
    // and never sent from a note again.
  }
  return note;
}

std::optional<QString> acceptedFolder(const NoteFile& note, const QString& doctorId,
                                      const QString& syncFolder) {
  try {
    if (note.inSyncFolder) {
      if (note.backend != StorageBackend::device || syncFolder.isEmpty() ||
          file_tree::isLink(syncFolder) || !QFileInfo(syncFolder).isDir())
        return std::nullopt;
      return drive_path::resolveInside(syncFolder, drive_path::checked(note.folderId));
    }
    // A record folder: the doctor's id and at least one folder below it.
    const QStringList segments = drive_path::segments(note.folderId);
    if (segments.size() < 2 || segments.first() != doctorId) return std::nullopt;
    return note.folderId;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString notePathOf(const QString& recordingPath) {
  return recordingPath + QLatin1String(kNoteSuffix);
}

void writeNote(const QString& recordingPath, const NoteFile& note) {
  // The recording first: the note promises a whole file.
  device_tree::syncToDisk(recordingPath);
  QJsonObject object;
  object.insert(QStringLiteral("folderId"), note.folderId);
  object.insert(QStringLiteral("backend"), note.backend == StorageBackend::cloud
                                               ? QStringLiteral("cloud")
                                               : QStringLiteral("device"));
  if (note.inSyncFolder) object.insert(QStringLiteral("inSyncFolder"), true);
  object.insert(QStringLiteral("recordingStored"), note.recordingStored);
  device_tree::writeWhole(notePathOf(recordingPath),
                          QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<NoteFile> readNote(const QString& recordingPath) {
  QFile file;
  if (!openPlainFile(file, notePathOf(recordingPath))) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
  const QJsonObject object = document.object();
  const QJsonValue folder = object.value(QStringLiteral("folderId"));
  if (!folder.isString() || folder.toString().isEmpty()) return std::nullopt;
  NoteFile note;
  note.folderId = folder.toString();
  note.backend = object.value(QStringLiteral("backend")).toString() == QLatin1String("device")
                     ? StorageBackend::device
                     : StorageBackend::cloud;
  note.inSyncFolder = object.value(QStringLiteral("inSyncFolder")).toBool();
  note.recordingStored = object.value(QStringLiteral("recordingStored")).toBool();
  return note;
}

bool isPlainFile(const QString& path) {
  const QFileInfo info(path);
  return !file_tree::isLink(info) && info.isFile();
}

bool openPlainFile(QFile& file, const QString& path) {
  file.close();
  file.setFileName(path);
#ifdef Q_OS_UNIX
  // O_NOFOLLOW: a link put in the file's place is not opened at all;
  // O_NONBLOCK: nor does a pipe there hold the open.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#else
  if (!isPlainFile(path)) return false;
  return file.open(QIODevice::ReadOnly);
#endif
}

}  // namespace vexo::voice_notes
