/*
 * Keeps patient record folders and their files in cloud storage, mostly through
 * DesktopStorageRest, with CloudStorage used for the older listing, metadata and uploads by id. A
 * folder exists only through its objects: a .keep marker object makes it show. Renames and moves
 * are done as copy then delete, each object downloaded to a scratch file and uploaded again. Bulk
 * operations carry on past single failures, collect the names that failed and throw one Exception
 * naming them at the end. Tree downloads share one TreeCopyTally through the recursion, and
 * listing metadata is fetched by a few lanes sharing one index.
 */
#include "services/storage/cloud_drive_backend.h"

#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QUrl>
#include <vector>

#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/count_text.h"
#include "utils/files/private_folder.h"
#include "utils/log.h"

namespace vexo {
namespace {

const QString kTextPlain = QStringLiteral("text/plain");
// Lanes used when summing used bytes; failures there are not logged.
constexpr int kQuotaGroup = 10;
// At most this many metadata requests of one listing in flight, so that
// requests waiting for a connection do not run into their time-out.
constexpr int kListingParallel = 8;

// The marker of "p1/docs" is "p1/docs/.keep".
QString keepOf(const QString& folder) { return folder + QStringLiteral("/.keep"); }

// "a/b/c.pdf" gives "c.pdf"; a path without a slash comes back whole.
QString lastSegment(const QString& path) { return path.section(QLatin1Char('/'), -1); }

[[noreturn]] void refuseExisting(const QString& path) {
  throw Exception(QStringLiteral("Already exists: \"%1\"").arg(path));
}

// Any failure becomes nullopt, logged only when report is set, so one bad object does not fail a
// whole listing.
QCoro::Task<std::optional<StorageObjectMetadata>> metadataOrNone(QString path, bool report) {
  try {
    co_return co_await DesktopStorageRest::metadata(path);
  } catch (const std::exception& e) {
    if (report)
      logDebug(
          lcStorage(),
          QStringLiteral("DEBUG: REST metadata error for %1: %2").arg(path, describeFailure(e)));
  }
  co_return std::nullopt;
}

// One of the lanes of metadataOfAll: takes the next name not yet taken as
// soon as its last request has ended, until none is left.
QCoro::Task<void> metadataLane(QStringList names,
                               std::shared_ptr<QList<std::optional<StorageObjectMetadata>>> results,
                               std::shared_ptr<qsizetype> next, bool report) {
  // No await lies between the index test and the increment, so a lane that resumes while another
  // waits never takes the same name.
  while (*next < names.size()) {
    const qsizetype i = (*next)++;
    (*results)[i] = co_await metadataOrNone(names.at(i), report);
  }
}

// The metadata of every name, in the names' order, with `parallel`
// requests in flight as long as names are left (a slow reply holds up one
// lane, not the others).
QCoro::Task<QList<std::optional<StorageObjectMetadata>>> metadataOfAll(QStringList names,
                                                                       int parallel, bool report) {
  // Results are sized up front and filled by index, so the list keeps the names' order whatever
  // order the replies come in.
  auto results = std::make_shared<QList<std::optional<StorageObjectMetadata>>>(names.size());
  auto next = std::make_shared<qsizetype>(0);
  std::vector<QCoro::Task<void>> lanes;
  // There are never more lanes than names: 3 names with 8 allowed run 3 lanes, and no names run
  // none and return an empty list.
  const qsizetype count = std::min<qsizetype>(parallel, names.size());
  for (qsizetype lane = 0; lane < count; ++lane)
    lanes.push_back(metadataLane(names, results, next, report));
  // Awaiting the lanes one by one waits for all of them, while the others keep running.
  for (auto& lane : lanes) co_await std::move(lane);
  co_return std::move(*results);
}

}  // namespace

// For example, "2 of 5 files could not be deleted: " followed by the names left; the list and the
// total are also kept for callers.
CloudObjectsLeftException::CloudObjectsLeftException(QStringList left, int total)
    : Exception(QStringLiteral("%1 of %2 files could not be deleted: %3")
                    .arg(left.size())
                    .arg(total)
                    .arg(left.join(QStringLiteral(", ")))),
      left_(std::move(left)),
      total_(total) {}

// The type is matched by extension only. An unknown extension, or the generic default type, gives
// nullopt.
std::optional<QString> contentTypeOf(const QString& fileName) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name();
}

// ---- Record folders -----------------------------------------------------------

QCoro::Task<void> CloudDriveBackend::writeMarker(QString folder) {
  // Record-folder markers are empty text/plain objects.
  co_await DesktopStorageRest::uploadBytes(keepOf(folder), QByteArray(), kTextPlain);
}

QCoro::Task<void> CloudDriveBackend::createRecordFolder(QString path) {
  co_await writeMarker(path);
  log(lcStorage(), QStringLiteral("Patient folder (cloud) created: ") + path);
}

QCoro::Task<void> CloudDriveBackend::updateRecordFolder(QString folder, QString, QString, QString) {
  try {
    // Any std::exception from the path check or the upload is swallowed, so this update is best
    // effort.
    co_await writeMarker(drive_path::checked(folder));
  } catch (const std::exception&) {
    // The marker is written again at the next change.
  }
}

QCoro::Task<void> CloudDriveBackend::renameRecordFolder(QString oldPath, QString newPath,
                                                        bool moveContents, MoveProgress progress) {
  // A target that lists any object or sub-folder is refused.
  if (co_await folderExists(newPath)) refuseExisting(newPath);
  if (moveContents) {
    co_await moveRecordObjects(oldPath, newPath, std::move(progress));
    co_return;
  }
  // Without its contents only the marker moves. The new marker is written before the old one is
  // removed, so the folder is always shown somewhere.
  co_await writeMarker(newPath);
  try {
    co_await DesktopStorageRest::deleteObject(keepOf(oldPath));
  } catch (const std::exception&) {
    // The old folder keeps its marker.
  }
  if (progress) progress(1, 1);
}

QCoro::Task<void> CloudDriveBackend::moveRecordObjects(QString oldPath, QString newPath,
                                                       MoveProgress progress) {
  // Every object below oldPath, markers included.
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(oldPath);
  const QString newMarker = keepOf(newPath);
  // The marker first, so that the new folder shows while the files arrive.
  co_await writeMarker(newPath);
  // Targets written so far, used to roll back; the new marker counts as written.
  QStringList written{newMarker};
  const int total = int(names.size());
  if (progress) progress(0, total);
  for (int i = 0; i < total; ++i) {
    const QString& name = names.at(i);
    // The old prefix is swapped for the new one: moving "p1" to "p2" turns "p1/x/a.pdf" into
    // "p2/x/a.pdf".
    const QString target = newPath + name.mid(oldPath.size());
    // The failure text is kept and handled outside the catch, because co_await may not appear in a
    // handler.
    QString why;
    try {
      std::optional<QString> contentType;
      try {
        const StorageObjectMetadata meta = co_await DesktopStorageRest::metadata(name);
        contentType = meta.contentType;
      } catch (const std::exception&) {
        // The content type stays unknown.
      }
      co_await copyObject(name, target, contentType);
      // A target already in the list is not added twice; for example, the old marker maps onto
      // newMarker.
      if (!written.contains(target)) written.append(target);
    } catch (const std::exception& e) {
      why = describeFailure(e);
    }
    if (!why.isEmpty()) {
      log(lcStorage(), QStringLiteral("Failed to copy %1: %2").arg(name, why));
      // Nothing is half moved: the copies go again, the originals stay.
      const QStringList left = co_await deleteObjects(written);
      // Copies that could not be removed are named, so the user can find them.
      QString text = QStringLiteral("Could not move \"%1\": %2").arg(name, why);
      if (!left.isEmpty())
        text += QStringLiteral("; copies left at \"%1\": %2")
                    .arg(newPath, left.join(QStringLiteral(", ")));
      throw Exception(text);
    }
    if (progress) progress(i + 1, total);
  }
  // Everything arrived: only now do the originals go.
  const QStringList kept = co_await deleteObjects(names);
  // Originals that could not be deleted only reach the log: every file is already at the new
  // place.
  if (!kept.isEmpty())
    log(lcStorage(), QStringLiteral("Moved %1 files; not removed from \"%2\": %3")
                         .arg(total)
                         .arg(oldPath, kept.join(QStringLiteral(", "))));
}

QCoro::Task<std::optional<QString>> CloudDriveBackend::movedReference(QString reference,
                                                                      QString oldFolder,
                                                                      QString newFolder) {
  // "<origin>/v0/b/<bucket>/o/<object name as one URI component>?alt=media&token=..."
  QString base;
  try {
    // The URL of an empty object name serves as the prefix that every object URL shares.
    base = DesktopStorageRest::objectUrl(QString());
  } catch (const std::exception&) {
    co_return std::nullopt;  // no storage origin: nothing of ours
  }
  if (!reference.startsWith(base)) co_return std::nullopt;
  // The text after the prefix, up to any query, is the encoded object name; for example,
  // "p1%2Fa.pdf?alt=media" decodes to "p1/a.pdf".
  const QString encoded = reference.mid(base.size()).section(QLatin1Char('?'), 0, 0);
  const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
  const QString oldPrefix = oldFolder + QLatin1Char('/');
  // The trailing slash keeps folder "p1" from matching "p10/...".
  if (!name.startsWith(oldPrefix)) co_return std::nullopt;
  const QString moved = newFolder + QLatin1Char('/') + name.mid(oldPrefix.size());
  try {
    const StorageObjectMetadata meta =
        co_await DesktopStorageRest::metadata(drive_path::checked(moved));
    // The URL is read from the moved object's metadata rather than built from the old reference.
    co_return meta.downloadUrl;
  } catch (const std::exception& e) {
    // A missing moved object or a refused path is logged and gives nullopt.
    log(lcStorage(), QStringLiteral("No download URL for %1: %2").arg(moved, describeFailure(e)));
  }
  co_return std::nullopt;
}

// ---- Sub-folders and files ------------------------------------------------------

QCoro::Task<void> CloudDriveBackend::createFolder(QString path, QDateTime, QString) {
  // Sub-folder markers hold one zero byte, unlike the empty record-folder markers.
  co_await DesktopStorageRest::uploadBytes(keepOf(path), QByteArray(1, '\0'), kTextPlain);
  log(lcStorage(), QStringLiteral("Folder Created (Firebase): ") + path);
}

QCoro::Task<void> CloudDriveBackend::updateFolder(QString oldPath, QString newPath, QDateTime,
                                                  QString) {
  const QByteArray marker(1, '\0');
  // With the same path, only the marker is refreshed.
  if (newPath == oldPath) {
    co_await DesktopStorageRest::uploadBytes(keepOf(oldPath), marker, kTextPlain);
    co_return;
  }
  if (co_await folderExists(newPath)) refuseExisting(newPath);
  // The new marker goes first. moveFolder then copies everything over and throws if anything
  // failed or stayed behind.
  co_await DesktopStorageRest::uploadBytes(keepOf(newPath), marker, kTextPlain);
  co_await moveFolder(oldPath, newPath);
}

QCoro::Task<void> CloudDriveBackend::deleteTree(QString path, QString what) {
  // Objects are deleted one by one, and the folder vanishes with its last object. If any are left,
  // the whole listing's size is given as the total.
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(path);
  const QStringList left = co_await deleteObjects(names);
  if (!left.isEmpty()) throw CloudObjectsLeftException(left, int(names.size()));
  log(lcStorage(), QStringLiteral("Deleted %1 (Cloud): ").arg(what) + path);
}

QCoro::Task<void> CloudDriveBackend::deleteFile(QString path) {
  co_await DesktopStorageRest::deleteObject(path);
}

QCoro::Task<void> CloudDriveBackend::renameFile(QString path, QString newPath) {
  const StorageObjectMetadata meta = co_await DesktopStorageRest::metadata(path);
  // The target counts as taken unless its lookup answers 404. Any other failure is rethrown, so an
  // unreachable service never passes as a free name.
  bool taken = true;
  try {
    co_await DesktopStorageRest::metadata(newPath);
  } catch (const StorageHttpException& e) {
    if (e.status() != 404) throw;
    taken = false;
  }
  if (taken) refuseExisting(newPath);
  // The copy comes before the delete. A failed copy leaves the original in place; a failed delete
  // leaves the file under both names and throws.
  co_await copyObject(path, newPath, meta.contentType);
  co_await DesktopStorageRest::deleteObject(path);
  log(lcStorage(), QStringLiteral("File renamed (cloud): %1 → %2").arg(path, newPath));
}

QCoro::Task<QString> CloudDriveBackend::fileForSaving(QString path, QString scratchDir) {
  // The scratch file always has the same name, so each call overwrites the last download in that
  // folder.
  const QString local = scratchDir + QStringLiteral("/download");
  co_await DesktopStorageRest::downloadToFile(path, local);
  co_return local;
}

QCoro::Task<void> CloudDriveBackend::downloadFolderTo(QString path, QString target) {
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(path);
  const QString prefix = path + QLatin1Char('/');
  QStringList failed;
  int files = 0;
  for (const QString& name : names) {
    // The listing refuses names outside the prefix; a name that is not a
    // plain drive path below it (say "a/../b") is refused here.
    const QString relative = name.mid(prefix.size());
    // Markers are not counted as files and are never downloaded, but their folder is still
    // created.
    const bool marker = lastSegment(relative) == QLatin1String(".keep");
    if (!marker) ++files;
    try {
      // checked throws for a name such as "a/../b", which sends this object to the handler below.
      drive_path::checked(relative);
      const QString local = drive_path::resolveInside(target, relative);
      device_tree::ensureDir(QFileInfo(local).path());
      // A folder that holds only its marker is made, empty.
      if (marker) continue;
      co_await DesktopStorageRest::downloadToFile(name, local);
    } catch (const std::exception& e) {
      log(lcStorage(), QStringLiteral("❌ Failed to download %1: %2").arg(name, describeFailure(e)));
      // The message is this program's own where the exception is one of its Exceptions, and what()
      // otherwise.
      const auto* own = dynamic_cast<const Exception*>(&e);
      const QString why = own ? own->message() : QString::fromUtf8(e.what());
      // A failed marker is only logged, since it holds no file.
      if (!marker) failed.append(QStringLiteral("%1 (%2)").arg(relative, why));
    }
  }
  if (!failed.isEmpty())
    throw Exception(QStringLiteral("%1 of %2 files could not be downloaded: %3")
                        .arg(failed.size())
                        .arg(files)
                        .arg(failed.join(QStringLiteral(", "))));
}

QCoro::Task<bool> CloudDriveBackend::folderExists(QString path) {
  const StorageListResult level = co_await DesktopStorageRest::list(path);
  // A folder exists as soon as it lists any object or sub-folder; an empty prefix never does.
  co_return !level.items.isEmpty() || !level.prefixes.isEmpty();
}

QCoro::Task<QStringList> CloudDriveBackend::copyFolder(QString oldPath, QString newPath,
                                                       QStringList* failed) {
  const QStringList names = co_await DesktopStorageRest::listAllRecursive(oldPath);
  QStringList copied;
  for (const QString& name : names) {
    const QString target = newPath + name.mid(oldPath.size());
    std::optional<QString> contentType;
    try {
      try {
        const StorageObjectMetadata meta = co_await DesktopStorageRest::metadata(name);
        contentType = meta.contentType;
      } catch (const std::exception&) {
        // The content type stays unknown.
      }
      co_await copyObject(name, target, contentType);
      // Only the source names that arrived are returned, so moveFolder deletes just those.
      copied.append(name);
    } catch (const std::exception& e) {
      log(lcStorage(), QStringLiteral("Failed to copy %1: %2").arg(name, describeFailure(e)));
      // failed may be null when the caller wants only the copied names.
      if (failed) failed->append(name);
    }
  }
  co_return copied;
}

QCoro::Task<void> CloudDriveBackend::copyObject(QString from, QString to,
                                                std::optional<QString> contentType) {
  // Each object passes through a local file in a scratch folder of its own.
  const ScratchFolder scratch;
  const QString local = scratch.filePath(QStringLiteral("object"));
  co_await DesktopStorageRest::downloadToFile(from, local);
  // Without a known content type, the object is uploaded as application/octet-stream.
  co_await DesktopStorageRest::uploadFile(
      to, local, contentType.value_or(QStringLiteral("application/octet-stream")));
}

QCoro::Task<QStringList> CloudDriveBackend::deleteObjects(QStringList names) {
  QStringList failed;
  // Each name is tried once, in order. Failures are logged and collected, never thrown.
  for (const QString& name : names) {
    try {
      co_await DesktopStorageRest::deleteObject(name);
    } catch (const std::exception& e) {
      log(lcStorage(), QStringLiteral("Failed to delete %1: %2").arg(name, describeFailure(e)));
      failed.append(name);
    }
  }
  co_return failed;
}

QCoro::Task<void> CloudDriveBackend::moveFolder(QString oldPath, QString newPath) {
  QStringList failed;
  const QStringList copied = co_await copyFolder(oldPath, newPath, &failed);
  // Only what arrived at the new place leaves the old one.
  const QStringList kept = co_await deleteObjects(copied);
  if (failed.isEmpty() && kept.isEmpty()) co_return;
  // The total is what was copied plus what failed to copy, so the count reads as moved out of all
  // tried.
  QString text = QStringLiteral("Moved %1 of ").arg(copied.size()) +
                 count_text::of(copied.size() + failed.size(), QStringLiteral("file"),
                                QStringLiteral("files"));
  if (!failed.isEmpty())
    text += QStringLiteral("; not moved: ") + failed.join(QStringLiteral(", "));
  // Copied, but still in the old folder as well.
  if (!kept.isEmpty())
    text += QStringLiteral("; not removed from \"%1\": %2")
                .arg(oldPath, kept.join(QStringLiteral(", ")));
  throw Exception(text);
}

// ---- Listings ---------------------------------------------------------------------

QCoro::Task<QList<StorageFolder>> CloudDriveBackend::listFolders(QString path) {
  const StorageListResult level = co_await DesktopStorageRest::list(path);
  QList<StorageFolder> result;
  // Each sub-folder prefix becomes a folder named by its last segment.
  for (const QString& prefix : level.prefixes) result.append({lastSegment(prefix), prefix});
  co_return result;
}

QCoro::Task<StorageItemList> CloudDriveBackend::listFiles(QString path) {
  logDebug(lcStorage(),
           QStringLiteral("DEBUG: filesInFolderDesktop Cloud Mode. ref: '%1'").arg(path));
  const StorageListResult level = co_await DesktopStorageRest::list(path);
  logDebug(lcStorage(),
           QStringLiteral("DEBUG: filesInFolderDesktop found %1 items.").arg(level.items.size()));
  QStringList kept;
  for (const QString& name : level.items)
    if (lastSegment(name) != QLatin1String(".keep")) kept.append(name);
  const QList<std::optional<StorageObjectMetadata>> metas =
      co_await metadataOfAll(kept, kListingParallel, true);
  StorageItemList result;
  for (qsizetype i = 0; i < kept.size(); ++i) {
    auto item = std::make_shared<StorageItem>();
    item->name = lastSegment(kept.at(i));
    item->path = kept.at(i);
    // hasMetadata is set on every item, including those whose lookup failed.
    item->hasMetadata = true;
    if (const auto& meta = metas.at(i)) {
      item->updated = meta->updated;
      item->size = meta->size;
      item->downloadUrl = meta->downloadUrl;
    }
    result.append(item);
  }
  co_return result;
}

QCoro::Task<StorageItemList> CloudDriveBackend::listFilesOlder(QString path) {
  // Names only, with no metadata fetched.
  const CloudStorageListing level = co_await CloudStorage::listAll(path);
  StorageItemList result;
  for (const QString& fullPath : level.items) {
    const QString name = lastSegment(fullPath);
    if (hiddenInOlderListing(name)) continue;
    auto item = std::make_shared<StorageItem>();
    item->name = name;
    item->path = fullPath;
    result.append(item);
  }
  // No item has a time before its metadata arrives: sorted newest first,
  // the listing's order stands.
  co_return result;
}

QCoro::Task<CloudStorageObject> CloudDriveBackend::metadata(QString path) {
  co_return co_await CloudStorage::getMetadata(path);
}

QCoro::Task<qint64> CloudDriveBackend::usedBytes(QString path) {
  QStringList names;
  // A failed listing counts as zero bytes rather than an error.
  try {
    names = co_await DesktopStorageRest::listAllRecursive(path);
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("_sumBytesRecursiveRest error: ") + describeFailure(e));
    co_return 0;
  }
  names.removeIf([](const QString& name) { return lastSegment(name) == QLatin1String(".keep"); });
  qint64 sum = 0;
  const QList<std::optional<StorageObjectMetadata>> metas =
      co_await metadataOfAll(names, kQuotaGroup, false);
  for (const auto& meta : metas)
    if (meta && meta->size) sum += *meta->size;
  co_return sum;
}

// ---- Copy of the tree to this computer ----------------------------------------------

QCoro::Task<void> CloudDriveBackend::downloadTree(QString doctorId, QString target) {
  // Only the sub-folders of doctorId are walked; files lying directly under it are not copied.
  const StorageListResult root = co_await DesktopStorageRest::list(doctorId);
  auto tally = std::make_shared<TreeCopyTally>();
  tally->root = doctorId + QLatin1Char('/');
  for (const QString& folder : root.prefixes) co_await downloadFolder(folder, target, tally);
  if (tally->failed.isEmpty()) co_return;
  // Never a success for a partial copy: the doctor learns which files are missing.
  constexpr int kNamed = 10;
  // At most ten failed names are listed: 14 failures show ten names and " and 4 more".
  QStringList named = tally->failed.mid(0, kNamed);
  QString text = QStringLiteral("Could not copy %1 of %2 files: %3")
                     .arg(tally->failed.size())
                     .arg(tally->files)
                     .arg(named.join(QStringLiteral(", ")));
  if (tally->failed.size() > kNamed)
    text += QStringLiteral(" and %1 more").arg(tally->failed.size() - kNamed);
  throw Exception(text);
}

QCoro::Task<void> CloudDriveBackend::downloadFolder(QString cloudFolder, QString localParent,
                                                    std::shared_ptr<TreeCopyTally> tally) {
  // The folder's name becomes a folder on disk: it must be a plain name.
  // Refused, it is not copied, and every file below it counts as missing.
  const QString folderName = lastSegment(cloudFolder);
  QString refusal;
  try {
    // The failure text is kept outside the handler, because the listing below needs co_await.
    drive_path::checkedName(folderName);
  } catch (const std::exception& e) {
    refusal = describeFailure(e);
  }
  if (!refusal.isEmpty()) {
    log(lcStorage(), QStringLiteral("Failed to download %1: %2").arg(cloudFolder, refusal));
    // The whole subtree is listed only to count its files as missing.
    const QStringList below = co_await DesktopStorageRest::listAllRecursive(cloudFolder);
    int missing = 0;
    for (const QString& name : below) {
      if (lastSegment(name) == QLatin1String(".keep")) continue;
      ++tally->files;
      tally->missing(name);
      ++missing;
    }
    // A folder with no files is missing all the same.
    if (missing == 0) {
      ++tally->files;
      // The folder path with a trailing slash stands for the folder in the failure list.
      tally->missing(cloudFolder + QLatin1Char('/'));
    }
    co_return;
  }
  StorageListResult level;
  QString local;
  try {
    level = co_await DesktopStorageRest::list(cloudFolder);
    local = drive_path::resolveInside(localParent, folderName);
    device_tree::ensureDir(local);
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("_downloadFolderRecRest error for %1: %2")
                         .arg(cloudFolder, describeFailure(e)));
    // A failure to list the folder or to create its local copy is rethrown, which ends the whole
    // tree copy.
    throw;
  }
  for (const QString& name : level.items) {
    const QString fileName = lastSegment(name);
    if (fileName == QLatin1String(".keep")) continue;
    ++tally->files;
    QString destination;
    try {
      // A name that would lead outside the target, or that this system
      // cannot hold, is refused: not copied, and counted as missing.
      destination = drive_path::resolveInside(local, drive_path::checkedName(fileName));
    } catch (const std::exception& e) {
      log(lcStorage(), QStringLiteral("Failed to download %1: %2").arg(name, describeFailure(e)));
      tally->missing(name);
      continue;
    }
    try {
      // A failed download is counted as missing and the loop goes on with the next file.
      co_await DesktopStorageRest::downloadToFile(name, destination);
    } catch (const std::exception& e) {
      log(lcStorage(), QStringLiteral("Failed to download %1: %2").arg(name, describeFailure(e)));
      tally->missing(name);
    }
  }
  // Sub-folders are walked depth first, one after another, each under the local folder just made.
  for (const QString& sub : level.prefixes) co_await downloadFolder(sub, local, tally);
}

// ---- Single files ---------------------------------------------------------------------

QCoro::Task<void> CloudDriveBackend::putFile(QString uploadId, QString objectName,
                                             QString localPath, QString contentType) {
  QMap<QString, QString> custom;
  // The upload time, in UTC with milliseconds, is stored as the custom modifiedTime field.
  custom.insert(QStringLiteral("modifiedTime"),
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  co_await CloudStorage::putFile(uploadId, objectName, localPath, contentType, custom);
}

QCoro::Task<std::optional<QString>> CloudDriveBackend::uploadImage(QString destination,
                                                                   QString localPath) {
  // A refused destination throws before the local file is looked at.
  drive_path::checked(destination);
  // A missing local file is logged and gives nullopt rather than throwing.
  if (!QFileInfo(localPath).isFile()) {
    log(lcStorage(), QStringLiteral("Image file not found: ") + localPath);
    co_return std::nullopt;
  }
  // The type comes from the file's extension, or is image/jpeg when the extension gives none.
  const QString type = contentTypeOf(localPath).value_or(QStringLiteral("image/jpeg"));
  const std::optional<QString> url =
      co_await DesktopStorageRest::uploadFile(destination, localPath, type);
  log(lcStorage(), QStringLiteral("✅ Image uploaded (REST): ") + destination);
  co_return url;
}

QCoro::Task<void> CloudDriveBackend::writeBytes(QString path, QByteArray bytes) {
  // Always uploaded as text/csv, whatever the path.
  std::optional<QString> type = QStringLiteral("text/csv");
  co_await DesktopStorageRest::uploadBytes(drive_path::checked(path), std::move(bytes),
                                           std::move(type));
}

QCoro::Task<std::optional<QByteArray>> CloudDriveBackend::readBytes(QString path) {
  const QString name = drive_path::checked(path);
  try {
    co_return co_await DesktopStorageRest::downloadBytes(name);
  } catch (const StorageHttpException& e) {
    // Only "no such object" means that there is none; a refusal or a
    // failing service says nothing about it.
    if (e.status() != 404) throw;
  }
  // Only reached after a 404.
  co_return std::nullopt;
}

}  // namespace vexo
