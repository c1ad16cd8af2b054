/*
 * Builds the records shown for a local sync folder by merging the records file with the folders
 * directly inside the root. readFolders creates the file when it is absent and decodes it, moving
 * an undecodable file aside and writing "[]" in its place. It then summarises each folder with
 * _inspectFolder and either updates the record that folderMatchesRecord pairs it with or adds one
 * from recordFromFolderName. When any of this throws, records come from folder names alone, and
 * when listing fails too, nothing is returned.
 */
#include "services/storage/sync_folder_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "model/decoding_failure.h"
#include "model/json.h"
#include "model/use_case.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_backend.h"
#include "services/storage/drive_path_guard.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/files/atomic_file.h"

namespace vexo::sync_folder {
namespace {

// The id as decimal text, or empty when there is none; folderMatchesRecord then compares against
// "name-".
QString idText(const Record& record) { return record.id ? QString::number(*record.id) : QString(); }

// The folders directly inside `root`, hidden ones and links to folders
// included, by name.
QStringList listFolders(const QString& root) {
  QDir dir(root);
  // A throw here sends readFolders to the folder-name fallback, or to returning nothing when the
  // fallback hits it too.
  if (!dir.isReadable()) throw Exception(QStringLiteral("Cannot list folder: ") + root);
  QStringList paths;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QFileInfo& entry : entries) paths.append(entry.absoluteFilePath());
  return paths;
}

QString lastSegment(const QString& path) { return QFileInfo(path).fileName(); }

// Writes `text` whole or not at all, never through a link.
bool writeWhole(const QString& path, const QByteArray& text) {
  try {
    device_tree::writeWhole(path, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Moves a record file that does not decode out of the way, then writes "[]"
// in its place. Nothing is replaced when the move fails.
void healPatientsFile(const QString& path, QStringList* log) {
  // The aside name carries the local time to the second; if that name is already taken, epoch
  // milliseconds are added.
  QString aside = path + QStringLiteral(".bak-") +
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (QFileInfo::exists(aside))
    aside += QLatin1Char('-') + QString::number(QDateTime::currentMSecsSinceEpoch());
  if (!QFile::rename(path, aside)) {
    log->append(QStringLiteral("Could not move patients_data.json aside; left as it is"));
    return;
  }
  log->append(QStringLiteral("patients_data.json moved aside to ") + aside);
  // After the rename the path is empty, so when this write fails, the next _localPatientsFile call
  // creates the file again.
  writeWhole(path, QByteArrayLiteral("[]"));  // a failure is ignored
}

// The whole record file. A file that cannot be opened or read (locked, no
// permission, a link) throws: it is not a corrupt file and stays as it is.
QByteArray readWhole(const QString& path) {
  const auto cannotRead = [&path](const QString& why) {
    return Exception(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + why);
  };
  if (device_tree::isLink(path)) throw cannotRead(QStringLiteral("it is a link"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw cannotRead(file.errorString());
  const QByteArray bytes = file.readAll();
  // An error after readAll counts as unreadable, not as a short file that would fail to decode and
  // be replaced.
  if (file.error() != QFileDevice::NoError) throw cannotRead(file.errorString());
  return bytes;
}

// Step 5: the records of the file.
QList<Record> readPatientsFile(const QString& path, QStringList* log) {
  QList<Record> records;
  // A missing path gives no records; a dangling link goes on so that readWhole refuses it.
  if (!QFileInfo::exists(path) && !device_tree::isLink(path)) return records;
  // Outside the repair below: only a file that was read and does not decode
  // is repaired.
  QByteArray bytes = readWhole(path);
  try {
    // A byte-order mark in front of the text is no part of it.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // An empty file, or one holding only the byte-order mark, counts as no records, not as a
    // corrupt file.
    if (bytes.isEmpty()) return records;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text only tests for invalid UTF-8; json::parse reads the bytes themselves.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw DecodingFailure(QStringLiteral("the text is not UTF-8"));
    Q_UNUSED(text);
    const json::Value value = json::parse(bytes);
    // Valid JSON that is not an array gives no records and is not healed.
    if (!value.isArray()) return records;
    for (const json::Value& element : value.toArray()) {
      // Each element is decoded on its own: a bad one is logged and skipped while the others are
      // kept.
      try {
        if (!element.isObject())
          throw DecodingFailure(QStringLiteral("expected an object, got ") +
                                QString::fromLatin1(json::Value::typeName(element.type())));
        Record record = Record::fromJson(element.toObject());
        if (record.useCase && !record.useCase->isEmpty())
          record.useCase = kindTextOf(*record.useCase);
        records.append(record);
      } catch (const std::exception& e) {
        log->append(QStringLiteral("Error parsing individual patient: ") + describeFailure(e));
      }
    }
  } catch (const std::exception& e) {
    log->append(
        QStringLiteral("Error decoding patients_data.json, auto-healing with empty list: ") +
        describeFailure(e));
    healPatientsFile(path, log);
    // Records decoded before the failure are dropped, so the result after healing is empty.
    records.clear();
  }
  return records;
}

// readFolders uses folders both as folderPaths and as recordFolders, because each record here
// comes from the folder at the same index.
struct Fallback {
  QList<Record> records;
  QStringList folders;
};

// Step 9: one record per folder, from the folder names alone.
Fallback fromFolderNamesOnly(const QString& root) {
  Fallback result;
  result.folders = listFolders(root);
  const OwnTemporaries own = OwnTemporaries::now();
  for (const QString& folder : result.folders) {
    const QString name = lastSegment(folder);
    result.records.append(recordFromFolderName(name, _inspectFolder(folder, name, own)));
  }
  return result;
}

}  // namespace

QString fileCountText(int count) {
  return count_text::of(count, QStringLiteral("file"), QStringLiteral("files"));
}

QString dateText(const QDate& date) {
  // Day first, then month and year, with no zero padding.
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString kindText(UseCaseType type) {
  switch (type) {
    case UseCaseType::personalPhotos:
      return QStringLiteral("PERSONAL_PHOTOS");
    case UseCaseType::research:
      return QStringLiteral("RESEARCH");
    case UseCaseType::excel:
      return QStringLiteral("EXCEL");
    case UseCaseType::doctor:
      break;
  }
  // doctor and any value outside the three named cases give "DOCTOR".
  return QStringLiteral("DOCTOR");
}

QString kindTextOf(const QString& useCase) {
  return kindText(UseCaseConfig::fromString(useCase).type);
}

QString cardKindText(const Record& record) {
  // Upper-cases the stored kind as it is: only an absent kind gives "DOCTOR", and an empty one
  // stays empty.
  return record.useCase ? record.useCase->toUpper() : QStringLiteral("DOCTOR");
}

FolderSummary _inspectFolder(const QString& path, const QString& name) {
  return _inspectFolder(path, name, OwnTemporaries::now());
}

FolderSummary _inspectFolder(const QString& path, const QString& name, const OwnTemporaries& own) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isDir())
    return {QStringLiteral("DOCTOR"), QStringLiteral("No date"), QStringLiteral("0 files")};
  FolderSummary summary;
  const QDateTime modified = info.lastModified();
  summary.dateOfRegistration =
      modified.isValid() ? dateText(modified.toLocalTime().date()) : QStringLiteral("No date");

  QDir dir(path);
  // An unreadable folder keeps its date but counts no files and is always "DOCTOR".
  if (!dir.isReadable()) {
    summary.useCase = QStringLiteral("DOCTOR");
    summary.phoneOfPatient = fileCountText(0);
    return summary;
  }
  // Files directly inside, but for the app's own records.
  const QFileInfoList files = dir.entryInfoList(
      QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  int count = 0;
  bool spreadsheet = false;
  for (const QFileInfo& file : files) {
    // The app's record files and the temporaries in own neither add to the count nor make the
    // folder a spreadsheet.
    if (isFolderRecord(file.fileName()) || own.contains(file.absoluteFilePath())) continue;
    ++count;
    const QString lower = file.fileName().toLower();
    if (lower.endsWith(QLatin1String(".csv")) || lower.endsWith(QLatin1String(".xlsx")) ||
        lower.endsWith(QLatin1String(".xls")))
      spreadsheet = true;
  }
  summary.phoneOfPatient = fileCountText(count);
  const QString lowerName = name.toLower();
  // A spreadsheet decides first, then the lower-cased name: "Research Photos" gives RESEARCH,
  // "wedding_2" gives PERSONAL_PHOTOS, and anything else gives DOCTOR.
  if (spreadsheet)
    summary.useCase = QStringLiteral("EXCEL");
  else if (lowerName.contains(QLatin1String("research")))
    summary.useCase = QStringLiteral("RESEARCH");
  else if (lowerName.contains(QLatin1String("wedding")) ||
           lowerName.contains(QLatin1String("photo")) || lowerName.contains(QLatin1String("event")))
    summary.useCase = QStringLiteral("PERSONAL_PHOTOS");
  else
    summary.useCase = QStringLiteral("DOCTOR");
  return summary;
}

Record recordFromFolderName(const QString& folderName, const FolderSummary& summary) {
  Record record;
  // Splits at the last "-": "Case-A-42" gives the name "Case-A", id 42 and folderId "42".
  // "scan-abc" gives folderId "abc" and no id. "scan-" keeps the whole name as both name and
  // folderId.
  const qsizetype dash = folderName.lastIndexOf(QLatin1Char('-'));
  const QString left = dash >= 0 ? folderName.left(dash).trimmed() : QString();
  const QString right = dash >= 0 ? folderName.mid(dash + 1).trimmed() : QString();
  if (dash >= 0 && !left.isEmpty() && !right.isEmpty()) {
    record.nameOfPatient = left;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (decimal.match(right).hasMatch()) {
      bool ok = false;
      // The pattern passes a sign and digits only, and toLongLong still fails on overflow, which
      // leaves id unset while folderId keeps the text.
      const qint64 id = right.toLongLong(&ok);
      if (ok) record.id = id;
    }
    record.folderId = right;
  } else {
    record.nameOfPatient = folderName;
    record.folderId = folderName;
  }
  record.phoneOfPatient = summary.phoneOfPatient;
  record.dateOfRegistration = summary.dateOfRegistration;
  record.useCase = summary.useCase;
  return record;
}

bool folderMatchesRecord(const QString& folderName, const Record& record) {
  const QString folder = folderName.trimmed().toLower();
  const QString name = record.nameOfPatient.value_or(QString()).trimmed();
  // Trimmed and compared case-insensitively: the folder " Case-42 " matches a record named "case"
  // with id 42, and so does a folder named just "case".
  return folder == (name + QLatin1Char('-') + idText(record)).toLower() || folder == name.toLower();
}

QString _localPatientsFile(const QString& root, QStringList* logLines) {
  if (root.isEmpty()) throw Exception(QStringLiteral("No sync folder configured"));
  const QString path = QDir(root).filePath(QString::fromLatin1(kPatientsFileName));
  // A link in its place, even one that leads nowhere, is neither followed
  // nor replaced.
  device_tree::checkNotLink(path);
  // Only a missing file is created, holding "[]"; a failed write throws, and readFolders turns
  // that into the folder-name fallback.
  if (!QFileInfo::exists(path)) {
    if (!writeWhole(path, QByteArrayLiteral("[]")))
      throw Exception(QStringLiteral("Cannot create ") + path);
    if (logLines) logLines->append(QStringLiteral("Created ") + path);
  }
  return path;
}

std::optional<OfflineData> readFolders(const QString& root, QStringList* log) {
  QStringList scratch;
  QStringList* lines = log ? log : &scratch;
  lines->append(QStringLiteral("Read Folders"));
  lines->append(root);
  // A root that is not a folder gives nothing, before any file is created.
  if (!QFileInfo(root).isDir()) return std::nullopt;

  OfflineData data;
  data.root = root;
  try {
    const QString file = _localPatientsFile(root, lines);
    QList<Record> records = readPatientsFile(file, lines);
    // recordFolders runs parallel to records: one empty entry per record from the file, filled
    // when a folder matches it, plus one appended for each record made from an unmatched folder.
    QStringList recordFolders(records.size());
    const QStringList folders = listFolders(root);
    const OwnTemporaries own = OwnTemporaries::now();
    for (const QString& folder : folders) {
      const QString name = lastSegment(folder);
      const FolderSummary summary = _inspectFolder(folder, name, own);
      qsizetype match = -1;
      // The first matching record in file order wins.
      for (qsizetype i = 0; i < records.size(); ++i) {
        if (folderMatchesRecord(name, records[i])) {
          match = i;
          break;
        }
      }
      if (match >= 0) {
        Record& record = records[match];
        const QString kind = record.useCase.value_or(QString());
        // Kinds of the file were read through UseCaseConfig::fromString; a
        // patient record takes the kind its folder shows.
        if (kind.isEmpty() || kind.toUpper() == QLatin1String("DOCTOR"))
          record.useCase = summary.useCase;
        else
          record.useCase = kind.toUpper();
        // The date and count always come from the folder, even for records read from the file.
        record.dateOfRegistration = summary.dateOfRegistration;
        record.phoneOfPatient = summary.phoneOfPatient;
        // When two folders match one record, the later folder's summary stays, but the earlier
        // folder's path is kept.
        if (recordFolders[match].isEmpty()) recordFolders[match] = folder;
      } else {
        records.append(recordFromFolderName(name, summary));
        recordFolders.append(folder);
      }
    }
    data.records = records;
    data.folderPaths = folders;
    data.recordFolders = recordFolders;
  } catch (const std::exception& e) {
    // Any failure in the file or folder steps lands here, an unreadable record file included.
    lines->append(QStringLiteral("Error in _readFolders: ") + describeFailure(e));
    try {
      const Fallback fallback = fromFolderNamesOnly(root);
      data.records = fallback.records;
      data.folderPaths = fallback.folders;
      data.recordFolders = fallback.folders;
    } catch (const std::exception& again) {
      lines->append(QStringLiteral("Error in _readFolders: ") + describeFailure(again));
      return std::nullopt;
    }
  }
  return data;
}

std::optional<QString> folderForRecord(const Record& record, const QStringList& folderPaths,
                                       const QString& ownFolder) {
  for (const QString& folder : folderPaths)
    if (folderMatchesRecord(lastSegment(folder), record)) return folder;
  // With no name match, ownFolder is used only when it exists as a folder.
  if (!ownFolder.isEmpty() && QFileInfo(ownFolder).isDir()) return ownFolder;
  return std::nullopt;
}

QString gridFileFor(const QString& folderPath) {
  const QDir dir(folderPath);
  if (dir.exists()) {
    // The first file in name order whose name ends in ".csv" in any case; otherwise "data.csv" in
    // the folder, whether or not it exists.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files)
      if (file.fileName().toLower().endsWith(QLatin1String(".csv"))) return file.absoluteFilePath();
  }
  return dir.filePath(QStringLiteral("data.csv"));
}

}  // namespace vexo::sync_folder
