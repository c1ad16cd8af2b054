#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace vexo::device_tree {

// Files and folders on this computer: the drive's folder tree (folder
// markers ".keep", folder descriptions ".meta.json", listings), and the one
// copy engine, the one recursive delete and the one set of link and entry
// checks that every part of the app uses. Failures throw vexo::Exception.
// Listings, copies, walks and deletes run on a worker thread, so that a
// large tree never holds up the UI thread.
//
// Files are written by the one file writer (AtomicFile): into a hidden
// temporary file beside the target (".<name>.<random>.part"), which then
// replaces the target in one step once it is on the disk, so a target is
// either the whole new file or left as it was. A target is
// never written or read through a symbolic link (or a junction) at its last
// component, whatever it points to: such a target is refused with
// "Invalid path: ", and the final rename replaces the entry itself rather
// than what it points to.

// ---- Entries ---------------------------------------------------------------

// Whether the entry itself is a symbolic link or, on Windows, a junction (a
// dangling link included).
bool isLink(const QString& fullPath);
// Whether something (a link included, even a dangling one) is at `path`.
bool present(const QString& path);
// Whether two paths name the same entry, links not followed (on a file
// system that ignores case, "Ann" and "ann" do). False when either is
// missing.
bool sameEntry(const QString& a, const QString& b);
// Throws "Invalid path: " and the quoted path when the last component of
// `fullPath` is a link.
void checkNotLink(const QString& fullPath);

// ---- The drive's folder tree ------------------------------------------------

inline constexpr char kKeep[] = ".keep";
inline constexpr char kMeta[] = ".meta.json";

// Creates the directory with its parents when it does not exist.
void ensureDir(const QString& path);
// Creates the empty ".keep" in `folder` when it is missing.
void ensureKeep(const QString& folder);

// Writes `bytes` to `path` whole or not at all (see above for links), and
// durably: the file and its folder entry are on the disk when it returns.
void writeWhole(const QString& path, const QByteArray& bytes);
// The same, with the bytes written by `fill` into the file it is given (it
// throws to give up: the target then stays as it was).
void writeWholeWith(const QString& path, const std::function<void(QFileDevice&)>& fill);
// Forces a file's bytes, or a folder's entries, to the disk; throws when it
// cannot.
void syncToDisk(const QString& path);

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

// ---- Copies ----------------------------------------------------------------

// What a copy does with a link at its target: inside the tree it is
// refused; a place the user chose outside it may be written through one.
enum class FinalLink { refuse, follow };

// What a copy reports and obeys while it runs (on its worker).
struct CopyHooks {
  qint64 chunkSize = 4 * 1024 * 1024;
  // Called before every chunk with the source file (tests slow a copy down).
  std::function<void(const QString& source)> beforeChunk;
  // Called after every chunk with the bytes of the file written so far.
  std::function<void(qint64 written)> onChunk;
  // Set when the copy must stop (its owner goes away): it fails with
  // "Copy stopped" and leaves the target as it was.
  const std::atomic<bool>* stop = nullptr;
  // Lets the system copy between the files itself where it can (tests turn
  // it off to take the read-and-write way).
  bool allowSystemCopy = true;
};

// Copies one file in chunks, replacing a file of the same name at `target`
// whole or not at all; creates the target's folder when missing. A replaced
// file keeps its permissions; a new one gets the source's, readable and
// writable by its owner. Returns the bytes copied.
qint64 copyFile(const QString& source, const QString& target, const CopyHooks& hooks = {},
                FinalLink link = FinalLink::refuse);
QCoro::Task<void> copyFileAsync(QString source, QString target, FinalLink link = FinalLink::refuse);
// Stores the app's own file `source` at `target` as copyFile does, whole and
// durably, with the same permissions, but as a new name of the same file
// (a hard link) where the system can make one: for a file the app removes
// once it is stored, whose copy would write all its bytes again. Where it
// cannot (another disk, a file system without such links), it copies.
void placeOwnFile(const QString& source, const QString& target);
QCoro::Task<void> placeOwnFileAsync(QString source, QString target);

// How a tree copy goes.
struct TreeCopy {
  // Whether a folder with no file anywhere below it is made at the target.
  bool emptyFolders = true;
  // Called once the source is listed, with the number of files to copy.
  std::function<void(int files)> onListed;
  // Called after each file is written with the number of files written so
  // far (the last batch is put in place after the last call).
  std::function<void(int done)> onFile;
};
// Copies the content of the folder `source` into `target` (made when
// missing), the writer's temporary files (those its ledger names) left out: the whole listing
// first, then the folders, then the files, each as copyFile does, whole or not at all, and durable
// when it returns. The files are put in place a batch at a time (a few hundred files or MiB), so
// that the disk is waited for once per batch rather than once per file; a failure or a stop leaves
// the files of the unfinished batch out (their targets as they were) and no temporary file behind.
// Links inside the source are skipped, never followed, and so is whatever lies inside the target
// when the target is inside the source. Synchronous: meant for a job on a worker (onWorker).
void copyTreeNow(const QString& source, const QString& target, const CopyHooks& hooks = {},
                 const TreeCopy& how = {});

// Every file below `source` (links not followed) copied to the same place
// below `target`; a directory without files anywhere below it is not made.
QCoro::Task<void> copyFolderFiles(QString source, QString target);
// The content of `source` copied into `target`, directories included; links
// and other entries are skipped. A source that is itself a link copies
// nothing.
QCoro::Task<void> copyTree(QString source, QString target);

// ---- Deletes and sizes ------------------------------------------------------

// Removes a file, a link or a whole directory tree. A link (or a junction)
// is removed itself and never followed into its target. Returns false with
// `error` set when something could not be removed; a missing path is no
// failure. Synchronous.
bool removeTreeNow(const QString& fullPath, QString* error = nullptr);
// removeTreeNow on a worker; throws with the first error.
QCoro::Task<void> removeTree(QString fullPath);
// removeTreeNow of each path, one after another; a path that cannot be
// removed does not stop the others. Gives their errors. Synchronous.
QStringList removeEntries(const QStringList& paths);

// Bytes of every file below `dir`, links not followed; `error` is set when
// the walk failed on the way (the sum so far is returned). The writer's
// temporary files (those its ledger names) are not counted; first, those
// whose writer has ended are removed, wherever they are (their number in
// `swept`).
QCoro::Task<double> treeSizeBytes(QString dir, QString* error, int* swept = nullptr);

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
// The plain files directly in `dir` (no directories, no links, none of the
// temporary files the writer's ledger names), in the file system's order; none when `dir` is
// missing (a listing creates nothing).
// Synchronous: meant for a job on a worker (onWorker).
QList<FileEntry> scanFiles(const QString& dir);
// The names of the directories directly in `dir` (links left out), in the
// file system's order; none when `dir` is missing (a listing creates
// nothing).
QCoro::Task<QStringList> listDirs(QString dir);

}  // namespace vexo::device_tree
