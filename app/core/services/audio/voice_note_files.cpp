#include "services/audio/voice_note_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "services/storage/device_tree.h"
#include "utils/exception.h"
#include "utils/files/private_folder.h"
#include "utils/shared_preferences.h"

namespace vexo::voice_notes {
namespace {

QString& rootSetting() {
  static QString value;
  return value;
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
  const QString path = root() + QLatin1Char('/') + doctorId;
  try {
    PrivateFolder::makeOwnerOnly(path);
  } catch (const std::exception&) {
    throw Exception(QStringLiteral("Cannot make the voice notes folder ") + path);
  }
  // The folder of every doctor's folder too, where the system lets it.
  QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

QString currentFolder() {
  const std::optional<qint64> id =
      SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  if (!id) throw Exception(QStringLiteral("No doctor is signed in"));
  return folderOf(QString::number(*id));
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
  object.insert(QStringLiteral("recordingStored"), note.recordingStored);
  device_tree::writeWhole(notePathOf(recordingPath),
                          QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<NoteFile> readNote(const QString& recordingPath) {
  QFile file(notePathOf(recordingPath));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
  const QJsonObject object = document.object();
  const QJsonValue folder = object.value(QStringLiteral("folderId"));
  if (!folder.isString() || folder.toString().isEmpty()) return std::nullopt;
  NoteFile note;
  note.folderId = folder.toString();
  note.backend = object.value(QStringLiteral("backend")).toString() == QLatin1String("device")
                     ? StorageBackend::device
                     : StorageBackend::cloud;
  note.recordingStored = object.value(QStringLiteral("recordingStored")).toBool();
  return note;
}

}  // namespace vexo::voice_notes
