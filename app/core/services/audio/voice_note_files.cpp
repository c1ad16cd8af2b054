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
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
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

std::optional<QStringList> foldersBelow(const QString& root, const QString& folder,
                                        bool* throughLink) {
  const QString realRoot = QFileInfo(root).canonicalFilePath();
  if (realRoot.isEmpty()) return std::nullopt;
  // Up from the folder by its names until the root itself (no link) is met.
  bool link = false;
  QStringList names;
  QString probe = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  for (;;) {
    const bool isLink = file_tree::isLink(probe);
    if (!isLink && QFileInfo(probe).canonicalFilePath() == realRoot) break;
    link = link || isLink;
    const QString parent = QFileInfo(probe).path();
    if (parent == probe) return std::nullopt;
    names.prepend(QFileInfo(probe).fileName());
    probe = parent;
  }
  if (throughLink) *throughLink = link;
  return names;
}

NoteFile noteFor(const QString& folder, StorageBackend backend, const QString& syncFolder) {
  NoteFile note;
  note.folderId = folder;
  note.backend = backend;
  if (backend != StorageBackend::device || !drive_path::isAbsolute(folder) || syncFolder.isEmpty())
    return note;
  // Noted by the names the doctor went through, never by where a link on
  // the way leads: such a note is refused when it is sent.
  const std::optional<QStringList> names = foldersBelow(syncFolder, folder, nullptr);
  if (!names) return note;
  try {
    note.folderId = drive_path::checked(names->join(QLatin1Char('/')));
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
      const QString folder =
          drive_path::resolveInside(syncFolder, drive_path::checked(note.folderId));
      // Never written through a link inside the sync folder: a link to
      // another patient's folder there stays inside it, and is refused all
      // the same.
      bool throughLink = false;
      if (!foldersBelow(syncFolder, folder, &throughLink) || throughLink) return std::nullopt;
      return folder;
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

namespace {

QJsonObject identityJson(const RecordingIdentity& identity) {
  // 64-bit numbers as text: JSON numbers are doubles.
  return QJsonObject{{QStringLiteral("device"), QString::number(identity.device)},
                     {QStringLiteral("file"), QString::number(identity.file)},
                     {QStringLiteral("size"), QString::number(identity.size)},
                     {QStringLiteral("modifiedNs"), QString::number(identity.modifiedNs)}};
}

std::optional<RecordingIdentity> identityFromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  bool ok[4] = {};
  RecordingIdentity identity;
  identity.device = object.value(QStringLiteral("device")).toString().toULongLong(&ok[0]);
  identity.file = object.value(QStringLiteral("file")).toString().toULongLong(&ok[1]);
  identity.size = object.value(QStringLiteral("size")).toString().toLongLong(&ok[2]);
  identity.modifiedNs = object.value(QStringLiteral("modifiedNs")).toString().toLongLong(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
  return identity;
}

#ifdef Q_OS_UNIX
FileStatus statusOfStat(const struct stat& status) {
  FileStatus out;
  out.identity.device = quint64(status.st_dev);
  out.identity.file = quint64(status.st_ino);
  out.identity.size = qint64(status.st_size);
#ifdef Q_OS_DARWIN
  const struct timespec modified = status.st_mtimespec;
#else
  const struct timespec modified = status.st_mtim;
#endif
  out.identity.modifiedNs = qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  out.links = qint64(status.st_nlink);
  return out;
}
#endif

#ifdef Q_OS_WIN
std::optional<FileStatus> statusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return std::nullopt;
  FileStatus out;
  out.identity.device = info.dwVolumeSerialNumber;
  out.identity.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.identity.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.identity.modifiedNs =
      ((qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime) *
      100;
  out.links = info.nNumberOfLinks;
  return out;
}
#endif

}  // namespace

std::optional<FileStatus> statusOf(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return statusOfStat(status);
#elif defined(Q_OS_WIN)
  const HANDLE file =
      ::CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileStatus> status = statusOfHandle(file);
  ::CloseHandle(file);
  return status;
#else
  if (!isPlainFile(path)) return std::nullopt;
  return FileStatus{{0, 0, QFileInfo(path).size(), 0}, 1};
#endif
}

std::optional<FileStatus> statusOf(const QFile& openFile) {
  const int fd = openFile.handle();
  if (fd < 0) return std::nullopt;
#ifdef Q_OS_UNIX
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return statusOfStat(status);
#elif defined(Q_OS_WIN)
  return statusOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
#else
  return FileStatus{{0, 0, openFile.size(), 0}, 1};
#endif
}

std::optional<RecordingIdentity> ownRecording(const QString& path, const NoteFile& note,
                                              const QString& storedCopy) {
  const std::optional<FileStatus> status = statusOf(path);
  if (!status) return std::nullopt;
  if (note.recording && !(*note.recording == status->identity)) return std::nullopt;
  qint64 names = 1;
  if (status->links == 2 && !storedCopy.isEmpty()) {
    // Stored on the device as a second name of itself: that name is known.
    const std::optional<FileStatus> copy = statusOf(storedCopy);
    if (copy && copy->identity.device == status->identity.device &&
        copy->identity.file == status->identity.file)
      names = 2;
  }
  if (status->links > names) return std::nullopt;
  return status->identity;
}

NoteFile writeNote(const QString& recordingPath, const NoteFile& given) {
  NoteFile note = given;
  if (!note.recording) {
    // What the recording is when it is handed on: it is sent only while its
    // name still leads to this file.
    const std::optional<FileStatus> status = statusOf(recordingPath);
    if (!status)
      throw Exception(QStringLiteral("Cannot note the recording %1: it is missing, a link or "
                                     "no plain file")
                          .arg(recordingPath));
    note.recording = status->identity;
  }
  // The recording first: the note promises a whole file.
  device_tree::syncToDisk(recordingPath);
  QJsonObject object;
  object.insert(QStringLiteral("folderId"), note.folderId);
  object.insert(QStringLiteral("backend"), note.backend == StorageBackend::cloud
                                               ? QStringLiteral("cloud")
                                               : QStringLiteral("device"));
  if (note.inSyncFolder) object.insert(QStringLiteral("inSyncFolder"), true);
  object.insert(QStringLiteral("recordingStored"), note.recordingStored);
  if (note.recording) object.insert(QStringLiteral("recording"), identityJson(*note.recording));
  device_tree::writeWhole(notePathOf(recordingPath),
                          QJsonDocument(object).toJson(QJsonDocument::Compact));
  return note;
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
  note.recording = identityFromJson(object.value(QStringLiteral("recording")));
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
