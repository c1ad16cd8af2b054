#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

namespace vexo::device_tree {

// The drive's folder tree on this computer: folder markers (".keep"),
// folder descriptions (".meta.json") and whole-tree copies. Failures throw
// vexo::Exception. Large copies and walks run on a worker thread; files are
// copied a piece at a time into a temporary file beside the target, which
// then replaces the target, so a target is never left half written.

inline constexpr char kKeep[] = ".keep";
inline constexpr char kMeta[] = ".meta.json";

// Creates the directory with its parents when it does not exist.
void ensureDir(const QString& path);
// Creates the empty ".keep" in `folder` when it is missing.
void ensureKeep(const QString& folder);

// Local time as ".meta.json" writes it: "yyyy-MM-ddTHH:mm:ss.zzz".
QString isoLocal(const QDateTime& time);

// Writes a sub-folder's description: "folderColor", "modifiedTime" (the
// chosen date) and "updatedAt" (now), in this order, replacing the file.
void writeFolderMeta(const QString& folder, const QDateTime& chosenDate, const QString& color);
// Merges "patient_name", "disease" and "updated_at" into a record folder's
// description, keeping every other key and the order of the keys; a missing
// or unreadable description, or one that is not a JSON object, starts empty.
void mergeRecordMeta(const QString& folder, const QString& patientName, const QString& disease,
                     const QString& updatedAt);

// Copies one file, replacing a file of the same name at `target`.
void copyFile(const QString& source, const QString& target);
QCoro::Task<void> copyFileAsync(QString source, QString target);

// Every file below `source` (links not followed) copied to the same place
// below `target`; a directory without files anywhere below it is not made.
QCoro::Task<void> copyFolderFiles(QString source, QString target);
// The content of `source` copied into `target`, directories included; links
// and other entries are skipped.
QCoro::Task<void> copyTree(QString source, QString target);
// Bytes of every file below `dir`, links not followed; `error` is set when
// the walk failed on the way (the sum so far is returned).
QCoro::Task<double> treeSizeBytes(QString dir, QString* error);

}  // namespace vexo::device_tree
