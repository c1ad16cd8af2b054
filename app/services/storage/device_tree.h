#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vexo::device_tree {

// The drive's folder tree on this computer: folder markers (".keep"),
// folder descriptions (".meta.json"), listings and whole-tree copies and
// deletes. Failures throw vexo::Exception. Listings, copies, walks and
// deletes run on a worker thread, so that a large tree never holds up the
// UI thread. Files are written into a temporary file beside the target,
// which then replaces the target, so a target is never left half written.
//
// A file of the tree is never written or read through a symbolic link (or
// a junction) at its last component, whatever it points to: such a target
// is refused with "Invalid path: ", and the final rename replaces the entry
// itself rather than what it points to.

inline constexpr char kKeep[] = ".keep";
inline constexpr char kMeta[] = ".meta.json";

// Creates the directory with its parents when it does not exist.
void ensureDir(const QString& path);
// Creates the empty ".keep" in `folder` when it is missing.
void ensureKeep(const QString& folder);

// Writes `bytes` to `path` whole or not at all (see above for links).
void writeWhole(const QString& path, const QByteArray& bytes);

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

// What a copy does with a link at its target: inside the tree it is
// refused; a place the user chose outside it may be written through one.
enum class FinalLink { refuse, follow };

// Copies one file, replacing a file of the same name at `target`.
void copyFile(const QString& source, const QString& target, FinalLink link = FinalLink::refuse);
QCoro::Task<void> copyFileAsync(QString source, QString target, FinalLink link = FinalLink::refuse);

// Every file below `source` (links not followed) copied to the same place
// below `target`; a directory without files anywhere below it is not made.
QCoro::Task<void> copyFolderFiles(QString source, QString target);
// The content of `source` copied into `target`, directories included; links
// and other entries are skipped.
QCoro::Task<void> copyTree(QString source, QString target);
// Bytes of every file below `dir`, links not followed; `error` is set when
// the walk failed on the way (the sum so far is returned).
QCoro::Task<double> treeSizeBytes(QString dir, QString* error);
// Removes a file, a link or a whole tree (drive_path::removeTree): a link
// is removed itself, never followed. Throws with the first error.
QCoro::Task<void> removeTree(QString fullPath);

// One plain file of a listing.
struct FileEntry {
  QString name;
  // Both none when the file's status could not be read.
  std::optional<QDateTime> modified;
  std::optional<qint64> size;
  // The modification time in ms since the epoch, 0 without one: a key to
  // sort on without converting times during the sort.
  qint64 sortKey = 0;
};
// The plain files directly in `dir` (no directories, no links), in the
// file system's order; `dir` is created with its parents when missing.
// Synchronous: meant for a job on a worker (onWorker).
QList<FileEntry> scanFiles(const QString& dir);
// The names of the directories directly in `dir` (links left out), in the
// file system's order; `dir` is created with its parents when missing.
QCoro::Task<QStringList> listDirs(QString dir);

// Runs `job` on a worker thread and resumes on the calling thread when it
// has ended; an exception of the job is thrown here as vexo::Exception.
QCoro::Task<void> onWorker(std::function<void()> job);
// Tests only: called on the worker thread at the start of every job.
void setWorkerHook(std::function<void()> hook);

}  // namespace vexo::device_tree
