// Record folders, sub-folders and files: create, update, rename, delete and
// download. The storage work is the backend's; here are the checks, the busy
// flag, the cache and the listing shown again.
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <optional>

#include "controller/drive_provider.h"
#include "model/spreadsheet_csv.h"
#include "model/spreadsheet_grid.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/files/private_folder.h"
#include "utils/log.h"
#include "utils/on_worker.h"

namespace vexo {
namespace {

// A new, empty folder `name` in `parent`, or "name (1)", "name (2)" ... when
// the name is taken; made at once, so that nobody else takes it meanwhile.
QString makeFreshFolder(const QString& parent, const QString& name) {
  const QDir dir(parent);
  // Up to 10000 names are tried. For example, if "Scan" and "Scan (1)" already exist, "Scan (2)"
  // is created and its full path returned. When mkdir fails but the name now exists, another
  // process took it in between and the next number is tried. When mkdir fails and the name is
  // still absent, creation itself is failing, so the loop stops with an exception.
  for (int n = 0; n < 10000; ++n) {
    const QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n);
    const QString full = dir.filePath(candidate);
    if (device_tree::present(full)) continue;
    if (dir.mkdir(candidate)) return full;
    if (!device_tree::present(full))
      throw Exception(QStringLiteral("Cannot create the folder ") + full);
  }
  throw Exception(QStringLiteral("No free folder name for %1 in %2").arg(name, parent));
}

// One leading and one trailing "/" removed when present.
QString stripSlashes(QString path) {
  // Only one slash is removed at each end: "/d1/p1/" becomes "d1/p1", but "//d1" becomes "/d1".
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

}  // namespace

// ---- Record folders ----------------------------------------------------------

QCoro::Task<void> DriveProvider::createDoctorFolderInFirebase(QString doctorId) {
  try {
    // The id must pass as a single name segment before the marker is written. Unlike the other
    // record methods, any failure here is only logged and never reaches the caller.
    drive_path::checkedName(doctorId);
    co_await CloudDriveBackend::writeMarker(doctorId);
    log(QStringLiteral("Doctor folder created: ") + doctorId);
  } catch (const std::exception& e) {
    log(QStringLiteral("Error creating doctor folder: ") + describeFailure(e));
  }
}

QCoro::Task<void> DriveProvider::createPatients(QString parent, QString name) {
  DriveBackend& store = storage(backend_);
  try {
    // The name is cleaned first and then checked as one segment, and the joined path is checked
    // again as a whole before the backend creates anything. Failures are logged and rethrown.
    const QString cleaned = drive_path::checkedName(drive_path::cleanRecordName(name));
    co_await store.createRecordFolder(drive_path::checked(parent + QLatin1Char('/') + cleaned));
  } catch (const std::exception& e) {
    log(QStringLiteral("createPatients error: ") + describeFailure(e));
    throw;
  }
}

QCoro::Task<void> DriveProvider::updatePatients(QString disease, QString folder, QString name) {
  DriveBackend& store = storage(backend_);
  // The update stamp is the local time taken before the backend call, in ISO form.
  const QString now = device_tree::isoLocal(QDateTime::currentDateTime());
  try {
    co_await store.updateRecordFolder(folder, name, disease, now);
  } catch (const std::exception& e) {
    log(QStringLiteral("updatePatients error: ") + describeFailure(e));
    throw;
  }
  log(QStringLiteral("Patient updated: ") + folder);
}

QCoro::Task<void> DriveProvider::renamePatientFolder(bool moveContents, QString newPath,
                                                     QString oldPath, Progress progress) {
  // After any co_await the provider may have been destroyed; `self` turns null then, and members
  // are touched only while it is set.
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  try {
    // Both paths must pass the recursive-target check for the signed-in doctor before anything
    // moves, so a refused old path stops the rename as well.
    drive_path::checkRecursiveTarget(newPath, doctorIdText());
    drive_path::checkRecursiveTarget(oldPath, doctorIdText());
    // Equal paths skip the backend call, but the cache is still pruned and the rename still
    // logged.
    if (newPath != oldPath)
      co_await store.renameRecordFolder(oldPath, newPath, moveContents, std::move(progress));
    if (!self) co_return;
    // Cached entries under either path may describe objects that moved, so both subtrees are
    // dropped from the cache.
    pruneCache(oldPath);
    pruneCache(newPath);
    log(QStringLiteral("Patient folder renamed: %1 → %2").arg(oldPath, newPath));
  } catch (const std::exception& e) {
    log(QStringLiteral("renamePatientFolder error: ") + describeFailure(e));
    throw;
  }
}

// The grid file is read from the new path, since the folder has already moved. Each non-empty cell
// of an image column is passed to the backend, and only references it reports as moved are
// replaced. The file is rewritten only when at least one cell changed. The result is that count,
// or 0 when the file is missing, unreadable, not a grid, or the provider is gone.
QCoro::Task<int> DriveProvider::followGridImages(QString oldPath, QString newPath) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  const QString gridPath = spreadsheet_csv::gridFilePath(newPath);
  GridFileRead read = co_await readGridFile(gridPath);
  if (read.outcome != GridFileRead::Outcome::text || !self) co_return 0;
  // The bytes are walked on a worker, as the editor does.
  std::function<std::optional<spreadsheet::SpreadsheetGrid>()> parse =
      [bytes = std::move(read.bytes)] { return spreadsheet::SpreadsheetGrid::read(bytes); };
  std::optional<spreadsheet::SpreadsheetGrid> grid = co_await onWorker(std::move(parse));
  if (!grid || !self) co_return 0;
  int changed = 0;
  for (int column = 0; column < grid->columnCount(); ++column) {
    if (grid->column(column).type != spreadsheet::ColumnType::image) continue;
    for (int row = 0; row < grid->rowCount(); ++row) {
      // Empty cells are skipped without asking the backend.
      if (grid->textBytes(row, column) == 0) continue;
      const QString reference = grid->text(row, column);
      const std::optional<QString> moved =
          co_await store.movedReference(reference, oldPath, newPath);
      // If the provider is destroyed during the loop, the scan stops here and nothing is written
      // back.
      if (!self) co_return changed;
      if (moved && *moved != reference) {
        grid->setText(row, column, *moved);
        ++changed;
      }
    }
  }
  if (changed > 0) {
    // Named, not a temporary of the co_await expression: GCC mishandles those.
    GridFileProducer produce =
        [grid = std::move(*grid)](const std::function<void(QByteArrayView)>& put) {
          grid.writeCsv(put);
        };
    co_await writeGridFile(gridPath, std::move(produce));
    log(QStringLiteral("Image references moved: %1 in %2").arg(changed).arg(gridPath));
  }
  co_return changed;
}

QCoro::Task<void> DriveProvider::_deleteTreeAndReload(QString path, QString what,
                                                      QString operation) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  // The path check runs inside the step, so a refused path fails under whileBusy like a backend
  // error would.
  Step step = [this, self, &store, path, what]() -> QCoro::Task<void> {
    drive_path::checkRecursiveTarget(path, doctorIdText());
    std::exception_ptr left;
    try {
      // Only CloudObjectsLeftException is held back. Any other failure leaves the step at once,
      // with no cache pruning and no reload.
      co_await store.deleteTree(path, what);
    } catch (const CloudObjectsLeftException&) {
      // Most of the tree may be gone: show what is left, then report.
      left = std::current_exception();
    }
    if (!self) co_return;
    pruneCache(path);
    // The listing for fileId() is fetched again, so that it shows whatever survived the delete.
    // Only then is the held-back failure rethrown.
    co_await folderInPatientsDesktop(fileId());
    if (left) std::rethrow_exception(left);
  };
  co_await whileBusy(operation, std::move(step));
}

// Patients and folders share the same delete; only the label given to the backend and the
// operation name differ.
QCoro::Task<void> DriveProvider::deletePatients(QString path) {
  co_await _deleteTreeAndReload(std::move(path), QStringLiteral("patient"),
                                QStringLiteral("deletePatients"));
}

// ---- Sub-folders ----------------------------------------------------------------

QCoro::Task<void> DriveProvider::createFolder(QDateTime date, QString parent, QString color,
                                              QString name) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  Step step = [this, self, &store, date, parent, color, name]() -> QCoro::Task<void> {
    // Both the name check and the absolute-path refusal throw inside whileBusy, before the backend
    // is called.
    drive_path::checkedName(name);
    // A full path is no drive path: it is refused, not made relative.
    if (drive_path::isAbsolute(parent))
      throw Exception(QStringLiteral("Invalid path: \"%1\"").arg(parent));
    // For example, parent "/d1/p1/" and name "X-ray" become "d1/p1/X-ray", which is then checked
    // as a whole.
    co_await store.createFolder(drive_path::checked(stripSlashes(parent) + QLatin1Char('/') + name),
                                date, color);
    if (!self) co_return;
    co_await folderInPatientsDesktop(folderId());
  };
  co_await whileBusy(QStringLiteral("createFolder"), std::move(step));
}

QCoro::Task<void> DriveProvider::updateFolder(QDateTime date, QString path, QString color,
                                              QString name) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  Step step = [this, self, &store, date, path, color, name]() -> QCoro::Task<void> {
    // The folder keeps its parent and only its last segment changes. For example, "/d1/p1/Old"
    // with name "New" gives oldPath "d1/p1/Old" and newPath "d1/p1/New".
    const QString oldPath = stripSlashes(path);
    drive_path::checkRecursiveTarget(oldPath, doctorIdText());
    drive_path::checkedName(name);
    const QString newPath =
        oldPath.left(oldPath.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + name;
    co_await store.updateFolder(oldPath, newPath, date, color);
    if (!self) co_return;
    pruneCache(oldPath);
    pruneCache(newPath);
    // The folder listing for folderId() is reloaded after the update.
    co_await folderInPatientsDesktop(folderId());
  };
  co_await whileBusy(QStringLiteral("updateFolder"), std::move(step));
}

QCoro::Task<void> DriveProvider::deleteFolder(QString path) {
  co_await _deleteTreeAndReload(std::move(path), QStringLiteral("Folder"),
                                QStringLiteral("deleteFolder"));
}

// ---- Files --------------------------------------------------------------------------

QCoro::Task<void> DriveProvider::deleteFileByPath(QString path) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  Step step = [this, self, &store, path]() -> QCoro::Task<void> {
    // The cache entry is removed by the path exactly as passed. No listing is reloaded here.
    co_await store.deleteFile(drive_path::checked(path));
    if (!self) co_return;
    metadataCache_.remove(path);
    log(QStringLiteral("File deleted: ") + path);
  };
  co_await whileBusy(QStringLiteral("deleteFileByPath"), std::move(step));
}

QCoro::Task<void> DriveProvider::updateFileName(QString path, QString newName) {
  QPointer<DriveProvider> self(this);
  DriveBackend& store = storage(backend_);
  Step step = [this, self, &store, path, newName]() -> QCoro::Task<void> {
    drive_path::checked(path);
    drive_path::checkedName(newName);
    // For example, "d1/p1/scan.jpg" renamed to "front.jpg" gives folder "d1/p1" and newPath
    // "d1/p1/front.jpg". A path without a slash gives an empty folder, and newPath is just the new
    // name.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash);
    const QString newPath = folder.isEmpty() ? newName : folder + QLatin1Char('/') + newName;
    // An unchanged name changes nothing (the copy would land on the file
    // itself and the delete would then remove it).
    if (newPath != path) {
      co_await store.renameFile(path, newPath);
      if (!self) co_return;
      metadataCache_.remove(path);
      metadataCache_.remove(newPath);
    }
    // The folder's file listing is reloaded even when the name did not change.
    co_await filesInFolderDesktop(folder);
  };
  co_await whileBusy(QStringLiteral("updateFileName"), std::move(step));
}

QCoro::Task<QString> DriveProvider::downloadFolderTree(QString path, QString targetDir) {
  DriveBackend& store = storage(backend_);
  QString folder;
  try {
    // The local folder is named after the last segment of the drive path. The target directory
    // must already exist, and a fresh folder beside any others is made inside it.
    const QString name = drive_path::checkedName(drive_path::segments(path).constLast());
    if (!QFileInfo(targetDir).isDir())
      throw Exception(QStringLiteral("Folder not found: ") + targetDir);
    folder = makeFreshFolder(targetDir, name);
    co_await store.downloadFolderTo(path, folder);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ downloadFolderTree error: ") + describeFailure(e));
    // Nothing arrived: the new folder goes again (one with files stays).
    if (!folder.isEmpty()) QDir().rmdir(folder);
    throw;
  }
  log(QStringLiteral("✅ Folder downloaded: %1 → %2").arg(path, folder));
  co_return folder;
}

QString DriveProvider::findExtension(const QString& fileName) {
  // "report.tar.gz" gives "gz". A name without a dot comes back whole rather than empty.
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? fileName : fileName.mid(dot + 1);
}

QString DriveProvider::removeExtension(const QString& fileName) {
  // "report.tar.gz" gives "report.tar". The result is logged on every call.
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString result = dot < 0 ? fileName : fileName.left(dot);
  log(QStringLiteral("Remove Extension: ") + result);
  return result;
}

QCoro::Task<std::optional<QString>> DriveProvider::downloadFile(QString fileName, QString path,
                                                                SaveTargetChooser chooseTarget) {
  DriveBackend& store = storage(backend_);
  // The step writes its result through this shared slot, and it is read after whileBusy returns.
  // It stays empty when the user cancels or the step ends before the copy.
  auto saved = std::make_shared<std::optional<QString>>();
  Step step = [&store, fileName, path, chooseTarget, saved]() -> QCoro::Task<void> {
    drive_path::checked(path);
    // The scratch folder lives until the step ends, so the fetched file stays in place while the
    // user chooses a target and the copy runs.
    const ScratchFolder scratch;
    const QString source = co_await store.fileForSaving(path, scratch.path());
    // The file is fetched before the user is asked for a target, so a cancel comes after the
    // download.
    const std::optional<QString> chosen = co_await chooseTarget(fileName);
    if (!chosen) {
      log(QStringLiteral("User cancelled"));
      co_return;
    }
    // The user chose this place: a link there is written through.
    co_await device_tree::copyFileAsync(source, *chosen, device_tree::FinalLink::follow);
    log(QStringLiteral("✅ File saved: ") + *chosen);
    *saved = chosen;
  };
  co_await whileBusy(QStringLiteral("downloadFile"), std::move(step));
  co_return *saved;
}

}  // namespace vexo
