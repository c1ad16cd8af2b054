#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/patient_records.h"
#include "model/use_case.h"

// The read of the desktop sync folder that the offline home shows: the record
// file "patients_data.json" in the folder, and one record folder per folder
// directly inside it. Everything here is synchronous file-system work that the
// home page runs on a worker; the log lines it would print are handed back so
// that the page writes them on the UI thread.
namespace vexo {
class OwnTemporaries;
}

namespace vexo::sync_folder {

using Record = ListPatientsResponseDatum;

inline constexpr char kPatientsFileName[] = "patients_data.json";

// The summary of one record folder (`_inspectFolder`).
struct FolderSummary {
  QString useCase;             // "DOCTOR", "RESEARCH", "PERSONAL_PHOTOS", "EXCEL"
  QString dateOfRegistration;  // "5/3/2024", or "No date"
  QString phoneOfPatient;      // "1 file", "12 files", "0 files"
  bool operator==(const FolderSummary&) const = default;
};
FolderSummary _inspectFolder(const QString& path, const QString& name);
// The same, with the file writer's temporaries read once for many folders.
FolderSummary _inspectFolder(const QString& path, const QString& name, const OwnTemporaries& own);

// "<n> file", "s" unless n is 1.
QString fileCountText(int count);
// Day, month and year joined by "/" without leading zeros.
QString dateText(const QDate& date);

// The kind text of a record kind: "DOCTOR", "PERSONAL_PHOTOS", "RESEARCH", "EXCEL".
QString kindText(UseCaseType type);
// The kind text of a "useCase" read from the record file: through
// UseCaseConfig::fromString, so "personalPhotos" and "personal_photos" both
// give "PERSONAL_PHOTOS".
QString kindTextOf(const QString& useCase);
// What a card shows: the record's "useCase" upper-cased, "DOCTOR" when missing.
QString cardKindText(const Record& record);

// A record made from the name of a folder that matches no record of the file.
Record recordFromFolderName(const QString& folderName, const FolderSummary& summary);
// Whether the folder's name, trimmed and lower-cased, is the record's name
// (trimmed) followed by "-" and its id, or the name alone, lower-cased.
bool folderMatchesRecord(const QString& folderName, const Record& record);

// One finished read.
struct OfflineData {
  QList<Record> records;
  // The full paths of the root's folders, in listing order.
  QStringList folderPaths;
  // Per record: the folder it was made from, or else the first folder that
  // matched it; empty for a record without a folder.
  QStringList recordFolders;
  QString root;
};

// The file "patients_data.json" in `root`, created holding "[]" when missing.
// Throws "No sync folder configured" for an empty root, and "Invalid path: "
// when a link stands in the file's place (it is never followed).
QString _localPatientsFile(const QString& root, QStringList* logLines = nullptr);

// Reads `root` (`_readFolders` steps 2 to 9). None when the root folder does
// not exist, or when nothing in it can be listed: nothing changes then. A
// record file that was read and does not decode is moved aside and replaced
// by "[]"; one that cannot be opened or read is left as it is, and the
// records come from the folder names alone. The lines for the developer log
// are appended to `log`.
std::optional<OfflineData> readFolders(const QString& root, QStringList* log = nullptr);

// The folder that a tapped card opens: the first of `folderPaths` whose name
// matches the record; else the folder the record was made from
// (`ownFolder`, may be empty); else none.
std::optional<QString> folderForRecord(const Record& record, const QStringList& folderPaths,
                                       const QString& ownFolder);

// A spreadsheet record's grid file: the first ".csv" file directly inside the
// folder, else the folder's "data.csv".
QString gridFileFor(const QString& folderPath);

}  // namespace vexo::sync_folder
