// Record folders, sub-folders and files: create, update, rename, delete and
// download, in the cloud and on the device.
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include "controller/drive_provider.h"
#include "services/platform/file_dialogs.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/log.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vexo {
namespace {

// Content type of the ".keep" marker objects uploaded to the cloud.
const QString kTextPlain = QStringLiteral("text/plain");

// The marker entry inside a folder, e.g. "D1/Ann" gives "D1/Ann/.keep"; an uploaded marker gives a
// cloud folder content so it shows in listings.
QString keepOf(const QString& folder) { return folder + QStringLiteral("/.keep"); }

// One leading and one trailing "/" removed when present.
QString stripSlashes(QString path) {
  // At most one slash is removed at each end: "/a/b/" gives "a/b", but "//a" gives "/a".
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// QFileInfo::exists() follows links, so a link whose target is gone reports false; isSymLink()
// still counts that link as present.
bool present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// Whether two paths name the same file-system entry (on a file system that
// ignores case, "Ann" and "ann" do).
bool sameEntry(const QString& a, const QString& b) {
#ifdef Q_OS_UNIX
  // lstat doesn't follow links, so a link and its target are different entries; if either path
  // can't be read, the answer is false.
  struct stat sa {};
  struct stat sb {};
  if (::lstat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::lstat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
  // A missing path has an empty canonical path, so a missing "a" gives false, and a missing "b"
  // never equals an existing "a".
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

// Declared noreturn so callers can use it as the last step of a branch.
[[noreturn]] void refuseExisting(const QString& path) {
  throw Exception(QStringLiteral("Already exists: \"%1\"").arg(path));
}

}  // namespace

// Message example: 2 of 5 names left gives "2 of 5 files could not be deleted: x, y"; the left
// names and the total are kept as well.
CloudObjectsLeftException::CloudObjectsLeftException(QStringList left, int total)
    : Exception(QStringLiteral("%1 of %2 files could not be deleted: %3")
                    .arg(left.size())
                    .arg(total)
                    .arg(left.join(QStringLiteral(", ")))),
      left_(std::move(left)),
      total_(total) {}

// ---- Shared steps -----------------------------------------------------------

void DriveProvider::_ensureDir(const QString& path) { device_tree::ensureDir(path); }

void DriveProvider::_ensureKeep(const QString& folder) { device_tree::ensureKeep(folder); }

void DriveProvider::_writeMetaJson(const QDateTime& date, const QString& folder,
                                   const QString& color) {
  // The argument order differs from the call: the folder comes first, then the date and colour.
  device_tree::writeFolderMeta(folder, date, color);
}

// Failures are logged and swallowed, so updateFolder still finishes when the old tree stays
// behind. renamePatientFolder calls removeTree directly instead, and there a failure does reach
// the caller.
QCoro::Task<void> DriveProvider::_deleteFolderRecursiveDevice(QString path) {
  try {
    co_await device_tree::removeTree(path);
  } catch (const Exception& e) {
    log(QStringLiteral("Failed to delete directory %1: %2").arg(path, e.message()));
  }
}

QCoro::Task<void> DriveProvider::_copyFolderRecursiveDevice(QString source, QString target) {
  co_await device_tree::copyFolderFiles(source, target);
}

void DriveProvider::_renameDeviceEntry(const QString& from, const QString& to) {
  // A target that already exists is refused unless it is the source itself under another spelling.
  if (present(to)) {
    if (!sameEntry(from, to)) refuseExisting(to);
    // The same entry under another spelling: only the case changes, on a
    // file system that ignores it. Go through a temporary name.
    const QString temporary =
        from + QStringLiteral(".renaming-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!QDir().rename(from, temporary))
      throw Exception(QStringLiteral("Cannot rename %1").arg(from));
    // If the second step fails, the entry is moved back to its old name before the error is
    // thrown; the result of that move-back isn't checked.
    if (!QDir().rename(temporary, to)) {
      QDir().rename(temporary, from);
      throw Exception(QStringLiteral("Cannot rename %1 to %2").arg(from, to));
    }
    return;
  }
  if (!QDir().rename(from, to))
    throw Exception(QStringLiteral("Cannot rename %1 to %2").arg(from, to));
}

// Each object's name after the oldPath prefix is kept under newPath. For example oldPath "D1/Ann",
// newPath "D1/Bob" and object "D1/Ann/x.pdf" give "D1/Bob/x.pdf". The result lists the names that
// were copied; failed names go to *failed when it is given.
QCoro::Task<QStringList> DriveProvider::_copyFolderRecursiveCloud(QString oldPath, QString newPath,
                                                                  QStringList* failed) {
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(oldPath);
  QStringList copied;
  for (const QString& name : names) {
    const QString target = newPath + name.mid(oldPath.size());
    std::optional<QString> contentType;
    std::exception_ptr failure;
    try {
      // A metadata failure doesn't stop the copy; _copyObjectCloud then uses
      // application/octet-stream.
      try {
        const StorageObjectMetadata meta = co_await DesktopStorageRest::metadata(name);
        contentType = meta.contentType;
      } catch (const std::exception&) {
        // The content type stays unknown.
      }
      // A failed copy is logged and recorded, and the loop goes on with the next object.
      co_await _copyObjectCloud(name, target, contentType);
      copied.append(name);
    } catch (const std::exception& e) {
      log(QStringLiteral("Failed to copy %1: %2").arg(name, describeFailure(e)));
      if (failed) failed->append(name);
    }
  }
  co_return copied;
}

// The object goes through a local file in a scratch folder. QTemporaryDir deletes that folder when
// the coroutine ends, thrown or not.
QCoro::Task<void> DriveProvider::_copyObjectCloud(QString from, QString to,
                                                  std::optional<QString> contentType) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw Exception(QStringLiteral("No temporary folder"));
  const QString local = scratch.filePath(QStringLiteral("object"));
  co_await DesktopStorageRest::downloadToFile(from, local);
  co_await DesktopStorageRest::uploadFile(
      to, local, contentType.value_or(QStringLiteral("application/octet-stream")));
}

// Each delete is tried on its own; the result holds the names that failed, and it is empty when
// all went.
QCoro::Task<QStringList> DriveProvider::_deleteObjectsCloud(QStringList names) {
  QStringList failed;
  for (const QString& name : names) {
    try {
      co_await DesktopStorageRest::deleteObject(name);
    } catch (const std::exception& e) {
      log(QStringLiteral("Failed to delete %1: %2").arg(name, describeFailure(e)));
      failed.append(name);
    }
  }
  co_return failed;
}

// An empty folder lists no names and deletes nothing without error. Otherwise, say 2 of 5 deletes
// fail, the exception carries those 2 names and the total 5.
QCoro::Task<void> DriveProvider::_deleteFolderRecursiveCloud(QString path) {
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(path);
  const QStringList left = co_await _deleteObjectsCloud(names);
  if (!left.isEmpty()) throw CloudObjectsLeftException(left, int(names.size()));
}

// A move is a copy followed by deleting the copied originals. Say 4 objects, 1 fails to copy, and
// the 3 copies are deleted: the result is "Moved 3 of 4 files; not moved: x", with x still only at
// the old place.
QCoro::Task<void> DriveProvider::_moveFolderCloud(QString oldPath, QString newPath) {
  QStringList failed;
  const QStringList copied = co_await _copyFolderRecursiveCloud(oldPath, newPath, &failed);
  // Only what arrived at the new place leaves the old one.
  const QStringList kept = co_await _deleteObjectsCloud(copied);
  if (failed.isEmpty() && kept.isEmpty()) co_return;
  QString text =
      QStringLiteral("Moved %1 of %2 files").arg(copied.size()).arg(copied.size() + failed.size());
  if (!failed.isEmpty())
    text += QStringLiteral("; not moved: ") + failed.join(QStringLiteral(", "));
  // Copied, but still in the old folder as well.
  if (!kept.isEmpty())
    text += QStringLiteral("; not removed from \"%1\": %2")
                .arg(oldPath, kept.join(QStringLiteral(", ")));
  throw Exception(text);
}

// A cloud folder counts as present when its level lists any object or any sub-prefix; an empty
// listing means absent.
QCoro::Task<bool> DriveProvider::_cloudFolderExists(QString path) {
  const StorageListResult level = co_await DesktopStorageRest::list(path);
  co_return !level.items.isEmpty() || !level.prefixes.isEmpty();
}

// ---- Record folders ----------------------------------------------------------

QCoro::Task<void> DriveProvider::createDoctorFolderInFirebase(QString doctorId) {
  // checkedName is called for its throw on an id unfit as a folder name. Every error here is only
  // logged, so the caller never sees a failure.
  try {
    drive_path::checkedName(doctorId);
    co_await DesktopStorageRest::uploadBytes(keepOf(doctorId), QByteArray(), kTextPlain);
    log(QStringLiteral("Doctor folder created: ") + doctorId);
  } catch (const std::exception& e) {
    log(QStringLiteral("Error creating doctor folder: ") + describeFailure(e));
  }
}

QCoro::Task<void> DriveProvider::createPatients(QString parent, QString name) {
  // The backend is read once before the first suspension, so a backend switch during the awaits
  // can't send half of the work to the other store.
  const StorageBackend backend = backend_;
  try {
    // The name is cleaned first and then checked, and the joined path is checked again; errors are
    // logged and rethrown.
    const QString cleaned = drive_path::checkedName(drive_path::cleanRecordName(name));
    const QString path = drive_path::checked(parent + QLatin1Char('/') + cleaned);
    if (backend == StorageBackend::cloud) {
      co_await DesktopStorageRest::uploadBytes(keepOf(path), QByteArray(), kTextPlain);
      log(QStringLiteral("Patient folder (cloud) created: ") + path);
    } else {
      // On the device only the folder and its marker are made; no folder meta is written here,
      // unlike createFolder.
      const QString full = devicePath(path);
      _ensureDir(full);
      _ensureKeep(full);
      log(QStringLiteral("Patient folder (device) created: ") + full);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("createPatients error: ") + describeFailure(e));
    throw;
  }
}

QCoro::Task<void> DriveProvider::updatePatients(QString disease, QString folder, QString name) {
  const StorageBackend backend = backend_;
  // One timestamp, taken before any await, is what gets stored in the device record meta.
  const QString now = device_tree::isoLocal(QDateTime::currentDateTime());
  if (backend == StorageBackend::cloud) {
    // The cloud branch only rewrites the folder's marker; name, disease and time go only into the
    // device meta.
    try {
      drive_path::checked(folder);
      co_await DesktopStorageRest::uploadBytes(keepOf(folder), QByteArray(), kTextPlain);
    } catch (const std::exception&) {
      // The marker is written again at the next change.
    }
  } else {
    try {
      const QString full = devicePath(drive_path::checked(folder));
      _ensureDir(full);
      _ensureKeep(full);
      device_tree::mergeRecordMeta(full, name, disease, now);
    } catch (const std::exception& e) {
      log(QStringLiteral("updatePatients error: ") + describeFailure(e));
      throw;
    }
  }
  // The update is logged even after a swallowed cloud failure.
  log(QStringLiteral("Patient updated: ") + folder);
}

QCoro::Task<void> DriveProvider::renamePatientFolder(bool moveContents, QString newPath,
                                                     QString oldPath) {
  const StorageBackend backend = backend_;
  try {
    // Both paths are checked against the signed-in doctor's id before anything changes.
    drive_path::checkRecursiveTarget(newPath, doctorIdText());
    drive_path::checkRecursiveTarget(oldPath, doctorIdText());
    // Equal paths skip every move, but both cache entries are still pruned below.
    if (newPath != oldPath) {
      if (backend == StorageBackend::cloud) {
        // The target is refused before its marker is written, and the marker goes first so the new
        // folder exists even when the move is partial.
        if (co_await _cloudFolderExists(newPath)) refuseExisting(newPath);
        co_await DesktopStorageRest::uploadBytes(keepOf(newPath), QByteArray(), kTextPlain);
        // Without moveContents only the old marker goes; the old folder's objects stay under the
        // old prefix.
        if (moveContents) {
          co_await _moveFolderCloud(oldPath, newPath);
        } else {
          try {
            co_await DesktopStorageRest::deleteObject(keepOf(oldPath));
          } catch (const std::exception&) {
            // The old folder keeps its marker.
          }
        }
      } else {
        const QString oldFull = devicePath(oldPath, true);
        const QString newFull = devicePath(newPath, true);
        // Only a case change on a file system that ignores case reaches this branch; the entry is
        // renamed in place instead of copied.
        if (present(newFull) && present(oldFull) && sameEntry(oldFull, newFull)) {
          // Only the case changed, on a file system that ignores it.
          _renameDeviceEntry(oldFull, newFull);
          _ensureKeep(newFull);
        } else {
          // Otherwise the new folder is built and the contents copied across. removeTree is
          // awaited directly, so a failed removal reaches the caller, and nothing is copied when
          // the old path isn't a folder.
          if (present(newFull)) refuseExisting(newPath);
          _ensureDir(newFull);
          _ensureKeep(newFull);
          if (moveContents) {
            if (QFileInfo(oldFull).isDir()) {
              co_await _copyFolderRecursiveDevice(oldFull, newFull);
              co_await device_tree::removeTree(oldFull);
            }
          } else {
            // The old folder keeps its other files; only its marker is removed.
            QFile::remove(keepOf(oldFull));
          }
        }
      }
    }
    pruneCache(oldPath);
    pruneCache(newPath);
    log(QStringLiteral("Patient folder renamed: %1 → %2").arg(oldPath, newPath));
  } catch (const std::exception& e) {
    log(QStringLiteral("renamePatientFolder error: ") + describeFailure(e));
    throw;
  }
}

// Shared by deletePatients and deleteFolder. It sets the loading flag, deletes the tree, prunes
// the cache, reloads the folder listing of fileId_ and clears the flag. `self` turns null when the
// provider is destroyed during an await, and each check after an await then returns without
// touching members.
QCoro::Task<void> DriveProvider::_deleteTreeAndReload(QString path, QString what,
                                                      QString operation) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  try {
    drive_path::checkRecursiveTarget(path, doctorIdText());
    if (backend == StorageBackend::cloud) {
      try {
        // Leftover objects don't skip the reload. The exception is kept, rethrown after the
        // listing and caught again below, so the flag is cleared before the caller sees it; other
        // errors skip the reload.
        co_await _deleteFolderRecursiveCloud(path);
        log(QStringLiteral("Deleted %1 (Cloud): ").arg(what) + path);
      } catch (const CloudObjectsLeftException&) {
        // Most of the tree may be gone: show what is left, then report.
        failure = std::current_exception();
      }
    } else {
      const QString full = devicePath(path, true);
      // A device path that is already gone counts as deleted.
      if (present(full)) {
        co_await device_tree::removeTree(full);
        log(QStringLiteral("Deleted %1 (Device): ").arg(what) + full);
      }
    }
    // When the provider is gone, even a stored failure is dropped without being rethrown.
    if (!self) co_return;
    pruneCache(path);
    co_await folderInPatientsDesktop(fileId_);
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    log(operation + QStringLiteral(" error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DriveProvider::deletePatients(QString path) {
  co_await _deleteTreeAndReload(std::move(path), QStringLiteral("patient"),
                                QStringLiteral("deletePatients"));
}

// ---- Sub-folders ----------------------------------------------------------------

QCoro::Task<void> DriveProvider::createFolder(QDateTime date, QString parent, QString color,
                                              QString name) {
  // Errors are kept in `failure` rather than thrown at once, so the loading flag is always cleared
  // before the rethrow at the end.
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  try {
    drive_path::checkedName(name);
    // A full path is no drive path: it is refused, not made relative.
    if (drive_path::isAbsolute(parent))
      throw Exception(QStringLiteral("Invalid path: \"%1\"").arg(parent));
    const QString path = drive_path::checked(stripSlashes(parent) + QLatin1Char('/') + name);
    if (backend == StorageBackend::cloud) {
      // The cloud marker here is one zero byte, not empty as in createPatients, and date and
      // colour aren't stored in the cloud.
      co_await DesktopStorageRest::uploadBytes(keepOf(path), QByteArray(1, '\0'), kTextPlain);
      log(QStringLiteral("Folder Created (Firebase): ") + path);
    } else {
      const QString full = devicePath(path);
      _ensureDir(full);
      _ensureKeep(full);
      _writeMetaJson(date, full, color);
      log(QStringLiteral("Folder Created (Device): ") + full);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("createFolder error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  // The sub-folder listing of folderId_ is reloaded only after a success.
  if (!failure) co_await folderInPatientsDesktop(folderId_);
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DriveProvider::updateFolder(QDateTime date, QString path, QString color,
                                              QString name) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  QString oldPath = stripSlashes(path);
  QString newPath;
  try {
    drive_path::checkRecursiveTarget(oldPath, doctorIdText());
    drive_path::checkedName(name);
    // Only the last segment is replaced: "D1/Ann/Visit" with name "Scan" gives "D1/Ann/Scan".
    newPath = oldPath.left(oldPath.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + name;
    const bool samePath = newPath == oldPath;
    if (backend == StorageBackend::cloud) {
      const QByteArray marker(1, '\0');
      // An unchanged name only refreshes the marker in the cloud, or the folder, marker and meta
      // on the device.
      if (samePath) {
        co_await DesktopStorageRest::uploadBytes(keepOf(oldPath), marker, kTextPlain);
      } else {
        // A renamed cloud folder must not exist yet; its marker is written before the contents
        // move.
        if (co_await _cloudFolderExists(newPath)) refuseExisting(newPath);
        co_await DesktopStorageRest::uploadBytes(keepOf(newPath), marker, kTextPlain);
        co_await _moveFolderCloud(oldPath, newPath);
      }
    } else {
      const QString oldFull = devicePath(oldPath, true);
      if (samePath) {
        _ensureDir(oldFull);
        _ensureKeep(oldFull);
        _writeMetaJson(date, oldFull, color);
      } else {
        const QString newFull = devicePath(newPath, true);
        // A case change on a file system that ignores case: renamed in place, then its marker and
        // meta are rewritten.
        if (present(newFull) && present(oldFull) && sameEntry(oldFull, newFull)) {
          // Only the case changed, on a file system that ignores it.
          _renameDeviceEntry(oldFull, newFull);
          _ensureKeep(newFull);
          _writeMetaJson(date, newFull, color);
        } else {
          if (present(newFull)) refuseExisting(newPath);
          _ensureDir(newFull);
          _ensureKeep(newFull);
          // The copy and the new meta come before the old tree is removed. That removal swallows
          // its own failure, so the old folder may stay beside the new one.
          co_await _copyFolderRecursiveDevice(oldFull, newFull);
          _writeMetaJson(date, newFull, color);
          co_await _deleteFolderRecursiveDevice(oldFull);
        }
      }
    }
    // Both old and new paths are dropped from the cache, even when nothing moved.
    pruneCache(oldPath);
    pruneCache(newPath);
  } catch (const std::exception& e) {
    log(QStringLiteral("updateFolder error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) co_await folderInPatientsDesktop(folderId_);
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DriveProvider::deleteFolder(QString path) {
  co_await _deleteTreeAndReload(std::move(path), QStringLiteral("Folder"),
                                QStringLiteral("deleteFolder"));
}

// ---- Files --------------------------------------------------------------------------

QCoro::Task<void> DriveProvider::deleteFileByPath(QString path) {
  // On the device only a file or a link is removed; a missing path or a folder passes without
  // error. No listing is reloaded here.
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  try {
    drive_path::checked(path);
    if (backend == StorageBackend::cloud) {
      co_await DesktopStorageRest::deleteObject(path);
    } else {
      const QString full = devicePath(path, true);
      const QFileInfo info(full);
      if (info.isSymLink() || info.isFile()) {
        QFile file(full);
        if (!file.remove())
          throw Exception(QStringLiteral("Cannot delete %1: %2").arg(full, file.errorString()));
      }
    }
    if (!self) co_return;
    // The path's cached metadata is dropped so a later lookup can't show a deleted file.
    metadataCache_.remove(path);
    log(QStringLiteral("File deleted: ") + path);
  } catch (const std::exception& e) {
    log(QStringLiteral("deleteFileByPath error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DriveProvider::updateFileName(QString path, QString newName) {
  QPointer<DriveProvider> self(this);
  const StorageBackend backend = backend_;
  setLoading(true);
  std::exception_ptr failure;
  try {
    drive_path::checked(path);
    drive_path::checkedName(newName);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // The new name keeps the folder: "D1/Ann/a.pdf" with "b.pdf" gives "D1/Ann/b.pdf", and "a.pdf"
    // with no slash gives "b.pdf".
    const QString folder = slash < 0 ? QString() : path.left(slash);
    const QString newPath = folder.isEmpty() ? newName : folder + QLatin1Char('/') + newName;
    // An unchanged name changes nothing (the copy would land on the file
    // itself and the delete would then remove it).
    if (newPath != path) {
      if (backend == StorageBackend::cloud) {
        // Reading the source's metadata first fails early on a missing source and supplies the
        // content type for the copy.
        const StorageObjectMetadata meta = co_await DesktopStorageRest::metadata(path);
        // The new name counts as taken unless its metadata lookup fails with 404; any other error
        // is rethrown.
        bool taken = true;
        try {
          co_await DesktopStorageRest::metadata(newPath);
        } catch (const StorageHttpException& e) {
          if (e.status() != 404) throw;
          taken = false;
        }
        if (taken) refuseExisting(newPath);
        // A cloud rename is a copy and then a delete; if the delete fails, both objects stay and
        // the error reaches the caller.
        co_await _copyObjectCloud(path, newPath, meta.contentType);
        co_await DesktopStorageRest::deleteObject(path);
        log(QStringLiteral("File renamed (cloud): %1 → %2").arg(path, newPath));
      } else {
        const QString oldFull = devicePath(path);
        const QString newFull = devicePath(newPath, true);
        if (!QFileInfo(oldFull).isFile())
          throw Exception(QStringLiteral("Local file not found: ") + oldFull);
        _ensureDir(QFileInfo(newFull).path());
        // An existing target is refused unless it is the same entry, a case-only change.
        if (present(newFull) && !sameEntry(oldFull, newFull)) refuseExisting(newPath);
        bool renamed = false;
        try {
          _renameDeviceEntry(oldFull, newFull);
          renamed = true;
        } catch (const std::exception&) {
          // A failed rename is rethrown when the target now exists; otherwise the copy-and-remove
          // fallback runs.
          if (present(newFull)) throw;
        }
        if (!renamed) {
          // Another volume, say: copy, then remove the old file.
          co_await device_tree::copyFileAsync(oldFull, newFull);
          QFile::remove(oldFull);
        }
        log(QStringLiteral("File renamed (device): %1 → %2").arg(oldFull, newFull));
      }
      if (!self) co_return;
      metadataCache_.remove(path);
      metadataCache_.remove(newPath);
    }
    // The folder's file listing is reloaded even when the name was unchanged.
    co_await filesInFolderDesktop(folder);
  } catch (const std::exception& e) {
    log(QStringLiteral("updateFileName error: ") + describeFailure(e));
    failure = std::current_exception();
  }
  if (!self) co_return;
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

// "a.tar.gz" gives "gz", ".keep" gives "keep", and a name with no dot comes back whole.
QString DriveProvider::findExtension(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// "a.tar.gz" gives "a.tar", ".keep" gives an empty string, and a name with no dot comes back
// whole.
QString DriveProvider::removeExtension(const QString& fileName) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString result = dot < 0 ? fileName : fileName.left(dot);
  log(QStringLiteral("Remove Extension: ") + result);
  return result;
}

// The file is fetched before the save dialog opens, so a cancel comes after the download. Errors
// show as a snack and are never rethrown. `screen` and `self` guard against the window or provider
// going away during the awaits.
QCoro::Task<void> DriveProvider::downloadFile(QWidget* context, QString fileName, QString path) {
  QPointer<DriveProvider> self(this);
  QPointer<QWidget> screen(context);
  const StorageBackend backend = backend_;
  setLoading(true);
  try {
    drive_path::checked(path);
    // The scratch folder lives to the end of the try block, so the downloaded file is still there
    // for the copy.
    QTemporaryDir scratch;
    QString source;
    if (backend == StorageBackend::cloud) {
      if (!scratch.isValid()) throw Exception(QStringLiteral("No temporary folder"));
      source = scratch.filePath(QStringLiteral("download"));
      co_await DesktopStorageRest::downloadToFile(path, source);
    } else {
      source = devicePath(path);
      if (!QFileInfo(source).isFile()) throw Exception(QStringLiteral("File not found"));
    }
    const std::optional<QString> chosen = co_await FileDialogs::getSavePath(fileName);
    if (!chosen) {
      log(QStringLiteral("User cancelled"));
    } else {
      // The user chose this place: a link there is written through.
      co_await device_tree::copyFileAsync(source, *chosen, device_tree::FinalLink::follow);
      log(QStringLiteral("✅ File saved: ") + *chosen);
      // This runs before the success snack, so the snack appears only after Explorer has exited or
      // the one-minute wait has ended.
      co_await _openFileOnDesktop(*chosen);
      if (screen && self)
        _showSnack(screen, QStringLiteral("File saved: ") + fileName, false, 2000);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("downloadFile error: ") + describeFailure(e));
    if (screen && self)
      _showSnack(screen, QStringLiteral("Download failed: ") + describeFailure(e), true, 3000);
  }
  if (!self) co_return;
  setLoading(false);
}

QCoro::Task<void> DriveProvider::_openFileOnDesktop(QString path) {
  // The process object lives on this coroutine's frame, so the coroutine waits for it, at most one
  // minute, before the frame can go. waitForStarted blocks the thread for up to 5 seconds.
  QProcess process;
  const QStringList arguments{QStringLiteral("/select,"), QDir::toNativeSeparators(path)};
  process.start(QStringLiteral("explorer"), arguments);
  // Starting reports at once whether the program could be run.
  if (!process.waitForStarted(5000)) {
    log(QStringLiteral("Could not open file: ") + process.errorString());
    co_return;
  }
  co_await qCoro(process).waitForFinished(std::chrono::minutes(1));
  log(QStringLiteral("✅ File opened on desktop"));
}

// `context` is dereferenced, so it must not be null. The label is a child of the top window,
// centred across it and 24 px above its bottom edge; red marks an error, green otherwise. Tying
// the timer to the label drops the timer when the window deletes the label first.
void DriveProvider::_showSnack(QWidget* context, const QString& text, bool error, int ms) {
  QWidget* window = context->window();
  auto* snack = new QLabel(text, window);
  snack->setObjectName(QStringLiteral("driveSnackBar"));
  snack->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 10px 16px; "
                                      "border-radius: 6px; }")
                           .arg(error ? QStringLiteral("#D32F2F") : QStringLiteral("#2E7D32")));
  snack->adjustSize();
  snack->move((window->width() - snack->width()) / 2, window->height() - snack->height() - 24);
  snack->show();
  snack->raise();
  QTimer::singleShot(ms, snack, &QObject::deleteLater);
}

}  // namespace vexo
