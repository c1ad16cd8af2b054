/*
 * Maps each drive operation onto a folder tree below a working root, which the callback given at
 * construction supplies anew on each call. Drive paths are joined to that root through the
 * drive_path guard, and the file work itself is done by device_tree. Slow steps run on a worker
 * through onWorker, and their results come back through a shared_ptr that the coroutine reads
 * after the await. A record folder move first tries one directory rename; it takes the
 * copy-then-delete road only when that rename left both folders as they were. The process-wide
 * MoveSeam lets tests force and fail that copy road.
 */
#include "services/storage/device_drive_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"

namespace vexo {
namespace {

// The path of a folder's ".keep" marker. renameRecordFolder uses it to take the marker off an old
// folder whose contents stay behind.
QString keepOf(const QString& folder) { return folder + QStringLiteral("/.keep"); }

// The message carries whatever path the caller passes: makeNewFolder and renameFile pass the drive
// path, renameEntry the full device path.
[[noreturn]] void refuseExisting(const QString& path) {
  throw Exception(QStringLiteral("Already exists: \"%1\"").arg(path));
}

// Renames a device folder or file; a case-only change on a file system that
// ignores case goes through a temporary name. Refuses a target that is
// another existing entry.
void renameEntry(const QString& from, const QString& to) {
  // Something already sits at `to`. Unless it is `from` itself, the rename is refused before
  // anything moves.
  if (device_tree::present(to)) {
    if (!device_tree::sameEntry(from, to)) refuseExisting(to);
    // The same entry under another spelling: only the case changes, on a
    // file system that ignores it. Go through a temporary name.
    const QString temporary =
        from + QStringLiteral(".renaming-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!QDir().rename(from, temporary))
      throw Exception(QStringLiteral("Cannot rename %1").arg(from));
    // The second step failed, so the entry is renamed back to `from` before the error is thrown.
    if (!QDir().rename(temporary, to)) {
      QDir().rename(temporary, from);
      throw Exception(QStringLiteral("Cannot rename %1 to %2").arg(from, to));
    }
    return;
  }
  // Nothing sits at `to`, so a single rename is enough.
  if (!QDir().rename(from, to))
    throw Exception(QStringLiteral("Cannot rename %1 to %2").arg(from, to));
}

// How record folder moves go (tests take the copy road and fail it).
struct MoveSeam {
  // False skips the rename attempt in renameRecordFolder and goes straight to the copy road.
  bool allowRename = true;
  // Handed to device_tree::CopyHooks and called before each chunk that the copy road writes.
  std::function<void(const QString& source)> beforeChunk;
};
// A function-local static, so there is one seam per process, made on first use.
// setMoveSeamForTests replaces it whole.
MoveSeam& moveSeam() {
  static MoveSeam seam;
  return seam;
}

// Renames `from` to a hidden temporary sibling, then to `to`; false, with
// `from` as it was, when either step fails.
bool renameThroughTemporary(const QString& from, const QString& to) {
  // The temporary name starts with a dot and sits in the same parent: "/r/Ann" becomes
  // "/r/.Ann.renaming-" and eight hexadecimal digits.
  const QFileInfo info(from);
  const QString temporary = info.path() + QStringLiteral("/.") + info.fileName() +
                            QStringLiteral(".renaming-") +
                            QUuid::createUuid().toString(QUuid::Id128).left(8);
  // The first step failed, so nothing has moved.
  if (!QDir().rename(from, temporary)) return false;
  if (QDir().rename(temporary, to)) return true;
  // Undoes the first step so `from` keeps its name.
  QDir().rename(temporary, from);
  return false;
}

// Newest first by keys computed once per item (an item without a time has
// the key 0, the start of the epoch).
void sortNewestFirst(StorageItemList* items, const std::vector<qint64>& keys) {
  // The indices are sorted rather than the items, because `keys` runs parallel to `items` by
  // index.
  std::vector<qsizetype> order(size_t(items->size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
  // stable_sort keeps scan order among equal keys. Keys [5, 9, 5] give the order [1, 0, 2].
  std::stable_sort(order.begin(), order.end(),
                   [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] > keys[size_t(b)]; });
  StorageItemList sorted;
  sorted.reserve(items->size());
  for (const qsizetype i : order) sorted.append(items->at(i));
  *items = std::move(sorted);
}

// Runs on a worker: the items of a folder's listing, ready to show, each
// path relative to the root. The older listing hides more names, needs
// every file's status and is sorted newest first.
StorageItemList deviceItems(const QString& directory, const QString& path, bool olderListing) {
  const QList<device_tree::FileEntry> files = device_tree::scanFiles(directory);
  StorageItemList items;
  std::vector<qint64> keys;
  items.reserve(files.size());
  for (const device_tree::FileEntry& file : files) {
    // The older listing leaves out every name that hiddenInOlderListing hides; the newer one
    // leaves out only the ".keep" marker.
    if (olderListing ? hiddenInOlderListing(file.name) : file.name == QLatin1String(".keep"))
      continue;
    // Sorting needs a time for each file, so in the older listing a file whose modification time
    // is missing fails the whole listing.
    if (olderListing && !file.modified)
      throw Exception(QStringLiteral("Cannot read the status of ") + directory + QLatin1Char('/') +
                      file.name);
    auto item = std::make_shared<StorageItem>();
    item->name = file.name;
    // A listing at the root (empty `path`) gives bare names. `path` "Ann/Visits" with the file
    // "x.pdf" gives "Ann/Visits/x.pdf".
    item->path = path.isEmpty() ? file.name : path + QLatin1Char('/') + file.name;
    item->updated = file.modified;
    item->size = file.size;
    // Only the older listing marks its items as carrying size and time.
    item->hasMetadata = olderListing;
    items.append(std::move(item));
    // Pushed once for each appended item, so keys[i] belongs to items[i], as sortNewestFirst
    // requires.
    keys.push_back(file.sortKey);
  }
  // The newer listing keeps device_tree's scan order.
  if (olderListing) sortNewestFirst(&items, keys);
  return items;
}

// The listing, scanned on a worker.
QCoro::Task<StorageItemList> listItems(QString directory, QString path, bool olderListing) {
  // The worker job fills this shared result, and the coroutine moves it out once the await
  // returns.
  auto items = std::make_shared<StorageItemList>();
  std::function<void()> job = [directory, path, olderListing, items] {
    *items = deviceItems(directory, path, olderListing);
  };
  co_await onWorker(std::move(job));
  co_return std::move(*items);
}

}  // namespace

// The callback is kept rather than its value, so each operation joins paths to the root current at
// that moment.
DeviceDriveBackend::DeviceDriveBackend(std::function<QString()> workingRoot)
    : workingRoot_(std::move(workingRoot)) {}

QString DeviceDriveBackend::devicePath(const QString& drivePath, bool keepFinalLink) const {
  // `keepFinalLink` is passed on to the guard. The callers that act on the entry itself (renames,
  // deletes, reference moves) pass true.
  return drive_path::resolveInside(workingRoot_(), drivePath, keepFinalLink);
}

QString DeviceDriveBackend::resolveFilePath(const QString& path) const {
  // A full path is returned unchanged, never joined under the working root.
  if (drive_path::isAbsolute(path)) return path;
  return devicePath(path);
}

bool DeviceDriveBackend::renamedCaseOnly(const QString& oldFull, const QString& newFull) {
  // Only when both paths exist and name one entry, as "Ann" and "ann" do on a file system that
  // ignores case, is this a case-only rename. Otherwise it returns false and the caller goes on.
  if (!device_tree::present(newFull) || !device_tree::present(oldFull) ||
      !device_tree::sameEntry(oldFull, newFull))
    return false;
  renameEntry(oldFull, newFull);
  // The renamed folder gets its marker back if it has none.
  device_tree::ensureKeep(newFull);
  return true;
}

void DeviceDriveBackend::makeNewFolder(const QString& newFull, const QString& newPath) {
  // Refuses with the drive path, so the message shows the name the user gave.
  if (device_tree::present(newFull)) refuseExisting(newPath);
  device_tree::ensureDir(newFull);
  device_tree::ensureKeep(newFull);
}

// ---- Record folders -----------------------------------------------------------

QCoro::Task<void> DeviceDriveBackend::createRecordFolder(QString path) {
  // No existence check: an existing folder just gets its marker if it lacks one.
  const QString full = devicePath(path);
  device_tree::ensureDir(full);
  device_tree::ensureKeep(full);
  log(lcStorage(), QStringLiteral("Patient folder (device) created: ") + full);
  co_return;
}

QCoro::Task<void> DeviceDriveBackend::updateRecordFolder(QString folder, QString name,
                                                         QString disease, QString now) {
  // Only this operation passes the folder through drive_path::checked before joining it to the
  // root.
  const QString full = devicePath(drive_path::checked(folder));
  device_tree::ensureDir(full);
  device_tree::ensureKeep(full);
  // Name, disease and time are merged into the folder's existing description.
  device_tree::mergeRecordMeta(full, name, disease, now);
  co_return;
}

QCoro::Task<void> DeviceDriveBackend::renameRecordFolder(QString oldPath, QString newPath,
                                                         bool moveContents, MoveProgress progress) {
  // Both paths keep a final link, so a link at `oldPath` is handled as the link, not its target.
  const QString oldFull = devicePath(oldPath, true);
  const QString newFull = devicePath(newPath, true);
  // A link to a directory does not count as a folder here, so its contents are never moved.
  const bool oldIsFolder = QFileInfo(oldFull).isDir() && !device_tree::isLink(oldFull);
  // The same folder under another spelling ("Ann" and "ann" where case does
  // not count, "Ann." and "Ann" on Windows): a rename in place, never a copy
  // onto itself.
  if (renamedCaseOnly(oldFull, newFull)) {
    // A move done in one step reports itself as 1 of 1.
    if (progress) progress(1, 1);
    co_return;
  }
  // Past the case-only check, anything at the target refuses the move.
  if (device_tree::present(newFull)) refuseExisting(newPath);
  // When contents stay (or the old entry is no real folder), only the new folder is made. The old
  // folder remains, and only its marker is removed, and that only when contents stay.
  if (!moveContents || !oldIsFolder) {
    makeNewFolder(newFull, newPath);
    if (!moveContents) QFile::remove(keepOf(oldFull));
    if (progress) progress(1, 1);
    co_return;
  }
  // Creates the new folder's parent so the rename has somewhere to land.
  device_tree::ensureDir(QFileInfo(newFull).path());
  // Full paths equal ignoring case, such as "/r/Ann" and "/r/ann", rename through a temporary
  // sibling.
  const bool caseOnly = oldFull.compare(newFull, Qt::CaseInsensitive) == 0;
  if (moveSeam().allowRename) {
    // A case-only change goes through a temporary sibling name, as a file
    // system that ignores case needs. (On a worker: a folder on a network
    // share may take its time.)
    auto renamed = std::make_shared<bool>(false);
    std::function<void()> rename = [oldFull, newFull, caseOnly, renamed] {
      *renamed =
          caseOnly ? renameThroughTemporary(oldFull, newFull) : QDir().rename(oldFull, newFull);
    };
    // The rename runs on a worker and writes its outcome into the shared flag read below.
    co_await onWorker(std::move(rename));
    // The rename worked. The marker is restored, if it is missing, and the move ends.
    if (*renamed) {
      device_tree::ensureKeep(newFull);
      if (progress) progress(1, 1);
      co_return;
    }
    // The copy road is taken only when the failed rename left the old folder in place and made no
    // target. Anything else is reported as a failure instead.
    if (device_tree::present(newFull) || !device_tree::present(oldFull))
      throw Exception(QStringLiteral("Cannot rename %1 to %2").arg(oldFull, newFull));
  }
  // Another volume, say: copy everything, and only then remove the originals.
  makeNewFolder(newFull, newPath);
  // The callback moves into a shared holder, so the worker's hook and each queued report share one
  // callable.
  auto reports = std::make_shared<MoveProgress>(std::move(progress));
  // Atomic because the worker writes it through onListed and reads it through onFile.
  auto total = std::make_shared<std::atomic<int>>(0);
  // The test hook is copied here, before the job leaves for the worker.
  std::function<void(const QString&)> beforeChunk = moveSeam().beforeChunk;
  std::function<void()> job = [oldFull, newFull, reports, total, beforeChunk] {
    device_tree::CopyHooks hooks;
    hooks.beforeChunk = beforeChunk;
    device_tree::TreeCopy how;
    how.onListed = [total](int files) { *total = files; };
    // Each finished file is reported on the application object's thread through a queued call,
    // with the total as of that moment. After onListed(40), the third file gives progress(3, 40).
    how.onFile = [reports, total](int done) {
      if (!*reports) return;
      const int all = *total;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [reports, done, all] { (*reports)(done, all); },
          Qt::QueuedConnection);
    };
    device_tree::copyTreeNow(oldFull, newFull, hooks, how);
  };
  // If the copy fails, the half-made new folder is removed, a failed removal is only logged, and
  // the error names both drive paths.
  try {
    co_await onWorker(std::move(job));
  } catch (const std::exception& e) {
    // Nothing half-moved stays behind: the old folder is whole.
    QString error;
    if (!device_tree::removeTreeNow(newFull, &error))
      log(lcStorage(), QStringLiteral("Failed to delete directory %1: %2").arg(newFull, error));
    throw Exception(
        QStringLiteral("Cannot move %1 to %2: %3").arg(oldPath, newPath, describeFailure(e)));
  }
  // Once every file has been copied, failing to remove the old tree is only logged, and the move
  // counts as done.
  try {
    co_await device_tree::removeTree(oldFull);
  } catch (const Exception& e) {
    // Every file is in the new folder; what is left of the old one stays.
    log(lcStorage(), QStringLiteral("Failed to delete directory %1: %2").arg(oldFull, e.message()));
  }
}

QCoro::Task<std::optional<QString>> DeviceDriveBackend::movedReference(QString reference,
                                                                       QString oldFolder,
                                                                       QString newFolder) {
  const QString scheme = QStringLiteral("file://");
  if (!reference.startsWith(scheme)) co_return std::nullopt;
  const QString oldPrefix = scheme + devicePath(oldFolder, true) + QLatin1Char('/');
  if (!reference.startsWith(oldPrefix)) co_return std::nullopt;
  co_return scheme + devicePath(newFolder, true) + QLatin1Char('/') +
      reference.mid(oldPrefix.size());
}

void DeviceDriveBackend::setMoveSeamForTests(
    bool allowRename, std::function<void(const QString& source)> beforeChunk) {
  // Both settings are replaced together; the previous hook is dropped.
  moveSeam() = MoveSeam{allowRename, std::move(beforeChunk)};
}

// ---- Sub-folders and files ------------------------------------------------------

QCoro::Task<void> DeviceDriveBackend::createFolder(QString path, QDateTime date, QString color) {
  const QString full = devicePath(path);
  device_tree::ensureDir(full);
  device_tree::ensureKeep(full);
  device_tree::writeFolderMeta(full, date, color);
  log(lcStorage(), QStringLiteral("Folder Created (Device): ") + full);
  co_return;
}

QCoro::Task<void> DeviceDriveBackend::updateFolder(QString oldPath, QString newPath, QDateTime date,
                                                   QString color) {
  const QString oldFull = devicePath(oldPath, true);
  // With an unchanged path, only the description is rewritten, after the folder and its marker are
  // made sure of.
  if (newPath == oldPath) {
    device_tree::ensureDir(oldFull);
    device_tree::ensureKeep(oldFull);
    device_tree::writeFolderMeta(oldFull, date, color);
    co_return;
  }
  const QString newFull = devicePath(newPath, true);
  // A case-only rename needs no copy, only the new description.
  if (renamedCaseOnly(oldFull, newFull)) {
    device_tree::writeFolderMeta(newFull, date, color);
    co_return;
  }
  // Otherwise the folder is copied into a fresh one and the old tree is removed. A failed removal
  // is only logged.
  makeNewFolder(newFull, newPath);
  co_await device_tree::copyFolderFiles(oldFull, newFull);
  // The new description replaces the one copied from the old folder.
  device_tree::writeFolderMeta(newFull, date, color);
  try {
    co_await device_tree::removeTree(oldFull);
  } catch (const Exception& e) {
    log(lcStorage(), QStringLiteral("Failed to delete directory %1: %2").arg(oldFull, e.message()));
  }
}

QCoro::Task<void> DeviceDriveBackend::deleteTree(QString path, QString what) {
  const QString full = devicePath(path, true);
  // An absent path is no failure and logs nothing.
  if (!device_tree::present(full)) co_return;
  co_await device_tree::removeTree(full);
  log(lcStorage(), QStringLiteral("Deleted %1 (Device): ").arg(what) + full);
}

QCoro::Task<void> DeviceDriveBackend::deleteFile(QString path) {
  const QString full = devicePath(path, true);
  const QFileInfo info(full);
  // Only a file or a link is removed. A directory, or nothing at all, leaves the call with no
  // effect and no error.
  if (info.isSymLink() || info.isFile()) {
    QFile file(full);
    if (!file.remove())
      throw Exception(QStringLiteral("Cannot delete %1: %2").arg(full, file.errorString()));
  }
  co_return;
}

QCoro::Task<void> DeviceDriveBackend::renameFile(QString path, QString newPath) {
  const QString oldFull = devicePath(path);
  const QString newFull = devicePath(newPath, true);
  if (!QFileInfo(oldFull).isFile())
    throw Exception(QStringLiteral("Local file not found: ") + oldFull);
  device_tree::ensureDir(QFileInfo(newFull).path());
  // An existing target is refused unless it is the same file spelled another way.
  if (device_tree::present(newFull) && !device_tree::sameEntry(oldFull, newFull))
    refuseExisting(newPath);
  bool renamed = false;
  try {
    renameEntry(oldFull, newFull);
    renamed = true;
  } catch (const std::exception&) {
    // When the rename failed but the target now exists, that error is thrown again. Otherwise the
    // file is copied and the old one removed.
    if (device_tree::present(newFull)) throw;
  }
  if (!renamed) {
    // Another volume, say: copy, then remove the old file.
    co_await device_tree::copyFileAsync(oldFull, newFull);
    QFile::remove(oldFull);
  }
  log(lcStorage(), QStringLiteral("File renamed (device): %1 → %2").arg(oldFull, newFull));
}

// The device file itself is handed out; the scratch folder is not used.
QCoro::Task<QString> DeviceDriveBackend::fileForSaving(QString path, QString) {
  const QString source = devicePath(path);
  if (!QFileInfo(source).isFile()) throw Exception(QStringLiteral("File not found"));
  co_return source;
}

QCoro::Task<void> DeviceDriveBackend::downloadFolderTo(QString path, QString target) {
  const QString source = devicePath(path);
  // The source must be a real directory, not a link to one.
  if (!QFileInfo(source).isDir() || device_tree::isLink(source))
    throw Exception(QStringLiteral("Folder not found: ") + path);
  // A target inside the folder would copy its own output again.
  if (drive_path::isInside(source, target))
    throw Exception(QStringLiteral("The target folder is inside the folder: ") + target);
  co_await device_tree::copyTree(source, target);
}

// ---- Listings ---------------------------------------------------------------------

QCoro::Task<QList<StorageFolder>> DeviceDriveBackend::listFolders(QString path) {
  const QString directory = devicePath(path);
  const QStringList names = co_await device_tree::listDirs(directory);
  QList<StorageFolder> result;
  for (const QString& name : names)
    result.append({name, path.isEmpty() ? name : path + QLatin1Char('/') + name});
  co_return result;
}

QCoro::Task<StorageItemList> DeviceDriveBackend::listFiles(QString path) {
  const QString directory = devicePath(path);
  logDebug(
      lcStorage(),
      QStringLiteral("DEBUG: filesInFolderDesktop Local Mode. Directory: '%1'").arg(directory));
  co_return co_await listItems(directory, path, false);
}

QCoro::Task<StorageItemList> DeviceDriveBackend::listFilesOlder(QString path) {
  // Sorted newest first on the worker.
  co_return co_await listItems(devicePath(path), path, true);
}

QCoro::Task<double> DeviceDriveBackend::usedBytes() {
  const QString root = workingRoot_();
  QString error;
  int swept = 0;
  // treeSizeBytes reports a failure text and how many leftover temporary files it removed. Neither
  // stops the size from being returned.
  const double bytes = co_await device_tree::treeSizeBytes(root, &error, &swept);
  if (!error.isEmpty())
    log(lcStorage(), QStringLiteral("Error calculating directory size: ") + error);
  // The message uses the singular or plural noun to match `swept`.
  if (swept > 0)
    log(lcStorage(), QStringLiteral("Removed %1 that ended writers left")
                         .arg(count_text::of(swept, QStringLiteral("temporary file"),
                                             QStringLiteral("temporary files"))));
  co_return bytes;
}

QCoro::Task<void> DeviceDriveBackend::copyTreeTo(QString target) {
  // The check runs both ways, so a target that holds the root is refused as well as one inside it.
  const QString root = workingRoot_();
  // A target inside the drive folder would copy its own output again and again.
  if (drive_path::isInside(root, target) || drive_path::isInside(target, root))
    throw Exception(QStringLiteral("The target folder and the drive folder overlap: ") + target);
  co_await device_tree::copyTree(root, target);
}

// ---- Single files ---------------------------------------------------------------------

QString DeviceDriveBackend::uploadFolder(const QString& folder) const {
  // A full path (an offline page's folder) is used as it is.
  return drive_path::isAbsolute(folder) ? folder : devicePath(folder);
}

QCoro::Task<void> DeviceDriveBackend::storeUpload(QString folder, QString name, QString localPath,
                                                  UploadSource source) {
  // The name goes through drive_path::checkedName before it is joined to the folder.
  drive_path::checkedName(name);
  const QString directory = uploadFolder(folder);
  device_tree::ensureDir(directory);
  const QString target = directory + QLatin1Char('/') + name;
  // A file the app removes once stored goes to placeOwnFileAsync; any other upload is copied.
  if (source == UploadSource::removedOnceStored)
    co_await device_tree::placeOwnFileAsync(localPath, target);
  else
    co_await device_tree::copyFileAsync(localPath, target);
}

QCoro::Task<std::optional<QString>> DeviceDriveBackend::uploadImage(QString destination,
                                                                    QString localPath) {
  const QString full = resolveFilePath(destination);
  device_tree::ensureDir(QFileInfo(full).path());
  // A missing local file is logged and answered with none rather than an error. Its target folder
  // has already been created by then.
  if (!QFileInfo(localPath).isFile()) {
    log(lcStorage(), QStringLiteral("Image file not found: ") + localPath);
    co_return std::nullopt;
  }
  co_await device_tree::copyFileAsync(localPath, full);
  log(lcStorage(), QStringLiteral("✅ Image saved to device: ") + full);
  co_return QStringLiteral("file://") + full;
}

QCoro::Task<void> DeviceDriveBackend::writeBytes(QString path, QByteArray bytes) {
  const QString full = resolveFilePath(path);
  // The bytes move into the job, and both the folder creation and the write happen on the worker.
  std::function<void()> job = [full, bytes = std::move(bytes)] {
    device_tree::ensureDir(QFileInfo(full).path());
    device_tree::writeWhole(full, bytes);
  };
  co_await onWorker(std::move(job));
}

QCoro::Task<void> DeviceDriveBackend::writeProduced(QString path, Producer produce) {
  const QString full = resolveFilePath(path);
  std::function<void()> job = [full, produce = std::move(produce)] {
    device_tree::ensureDir(QFileInfo(full).path());
    // Every piece the producer hands over is written at once, and a short write throws and fails
    // the whole write.
    device_tree::writeWholeWith(full, [&](QFileDevice& out) {
      produce([&](QByteArrayView piece) {
        if (out.write(piece.data(), piece.size()) != piece.size())
          throw Exception(QStringLiteral("Cannot write %1: %2").arg(full, out.errorString()));
      });
    });
  };
  co_await onWorker(std::move(job));
}

QCoro::Task<std::optional<QByteArray>> DeviceDriveBackend::readBytes(QString path) {
  const QString full = resolveFilePath(path);
  auto result = std::make_shared<std::optional<QByteArray>>();
  std::function<void()> job = [full, result] {
    // Only a path where nothing is counts as no file; a folder, a dangling
    // link or a file that cannot be opened or read is a failure.
    if (!device_tree::present(full)) return;
    QFile file(full);
    if (!QFileInfo(full).isFile())
      throw Exception(QStringLiteral("Cannot read %1: it is not a file").arg(full));
    if (!file.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Cannot read %1: %2").arg(full, file.errorString()));
    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    // The loop reads up to the size seen at opening. A read of 0 means the file shrank: with a
    // size of 100 and 60 bytes left, it reads 60, then 0, and the buffer is cut to 60.
    while (done < size) {
      const qint64 n = file.read(bytes.data() + done, size - done);
      if (n < 0)
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(full, file.errorString()));
      if (n == 0) break;
      done += n;
    }
    bytes.truncate(done);
    // A file that grew while it was read: the rest too.
    if (!file.atEnd()) bytes += file.readAll();
    // A read error left on the device fails the read even after the bytes arrived.
    if (file.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("Cannot read %1: %2").arg(full, file.errorString()));
    *result = std::move(bytes);
  };
  co_await onWorker(std::move(job));
  co_return std::move(*result);
}

}  // namespace vexo
