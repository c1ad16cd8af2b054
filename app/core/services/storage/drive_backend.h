#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/storage_folder.h"
#include "model/storage_item.h"
#include "utils/on_worker.h"

namespace vexo {

// Where the drive's operations land: one implementation per storage (the
// cloud, a folder tree on this computer). Paths are drive paths that the
// caller has already checked; every operation throws vexo::Exception (or a
// subclass) on failure unless it says otherwise.
class DriveBackend {
 public:
  // Progress of a folder move: files (or objects) done of all.
  using MoveProgress = std::function<void(int done, int total)>;

  virtual ~DriveBackend() = default;

  // ---- Record folders ------------------------------------------------------
  // Makes the record folder with its marker.
  virtual QCoro::Task<void> createRecordFolder(QString path) = 0;
  // Marks the record folder as changed (the device also records the name,
  // the disease and the time in its description).
  virtual QCoro::Task<void> updateRecordFolder(QString folder, QString name, QString disease,
                                               QString now) = 0;
  // A record folder under a new path; with `moveContents` what it holds
  // goes along, all of it or none: the originals go only once everything
  // arrived, and a move that fails midway leaves the old folder whole and
  // nothing at the new path. Refuses a new path that is another existing
  // folder; a new path that names the same folder under another spelling
  // (only the case differs) is renamed in place. `progress` hears of every
  // file moved.
  virtual QCoro::Task<void> renameRecordFolder(QString oldPath, QString newPath, bool moveContents,
                                               MoveProgress progress) = 0;
  // The address of a file after its folder moved from `oldFolder` to
  // `newFolder` (an image cell of a grid file): none when `reference` names
  // no file inside `oldFolder` (a typed address, another folder) or the
  // moved file's address cannot be had.
  virtual QCoro::Task<std::optional<QString>> movedReference(QString reference, QString oldFolder,
                                                             QString newFolder) = 0;

  // ---- Sub-folders and files -----------------------------------------------
  virtual QCoro::Task<void> createFolder(QString path, QDateTime date, QString color) = 0;
  // The folder described again; under `newPath` (with everything in it)
  // when that differs from `oldPath`.
  virtual QCoro::Task<void> updateFolder(QString oldPath, QString newPath, QDateTime date,
                                         QString color) = 0;
  // Deletes the folder tree at `path`; `what` names it in the log.
  virtual QCoro::Task<void> deleteTree(QString path, QString what) = 0;
  virtual QCoro::Task<void> deleteFile(QString path) = 0;
  // Refuses a new path taken by another file.
  virtual QCoro::Task<void> renameFile(QString path, QString newPath) = 0;
  // A local file holding the file's bytes to save elsewhere (the cloud
  // downloads it into `scratchDir`).
  virtual QCoro::Task<QString> fileForSaving(QString path, QString scratchDir) = 0;
  // Copies the folder tree at `path` into the existing folder `target` on
  // this computer, each file whole or not at all (folder markers are not
  // copied from the cloud). Names from the drive pass the path guard and
  // stay inside `target`. The cloud carries on past a file that fails and
  // then fails naming every file left out.
  virtual QCoro::Task<void> downloadFolderTo(QString path, QString target) = 0;

  // ---- Listings --------------------------------------------------------------
  virtual QCoro::Task<QList<StorageFolder>> listFolders(QString path) = 0;
  // The files of a folder with their metadata, markers left out.
  virtual QCoro::Task<StorageItemList> listFiles(QString path) = 0;
  // The older listing: markers, descriptions and the notes beside an audio
  // file left out; the device sorts newest first, the cloud keeps its order
  // and has no metadata yet.
  virtual QCoro::Task<StorageItemList> listFilesOlder(QString path) = 0;

  // ---- Single files ------------------------------------------------------------
  // Stores an image at `destination`; its address, or none when the local
  // file is missing.
  virtual QCoro::Task<std::optional<QString>> uploadImage(QString destination,
                                                          QString localPath) = 0;
  // Writes a file (a grid file) whole or not at all: in the cloud one
  // upload ("text/csv"), on the device a temporary file renamed over the
  // old one, off the UI thread, with any missing folders made.
  virtual QCoro::Task<void> writeBytes(QString path, QByteArray bytes) = 0;
  // A file's bytes made piece by piece: the producer hands each piece, in
  // order, to the function it is given. It runs on a worker.
  using Producer = std::function<void(const std::function<void(QByteArrayView)>& put)>;
  // As writeBytes, with the bytes made by `produce` off the UI thread. Here
  // they are gathered and then written; the device writes each piece as it
  // comes, never holding the whole file.
  virtual QCoro::Task<void> writeProduced(QString path, Producer produce) {
    auto bytes = std::make_shared<QByteArray>();
    std::function<void()> job = [bytes, produce = std::move(produce)] {
      produce([&bytes](QByteArrayView piece) { bytes->append(piece); });
    };
    co_await onWorker(std::move(job));
    co_await writeBytes(std::move(path), std::move(*bytes));
  }
  // A file's bytes as they are stored; none when no such file exists. Any
  // other failure (a refusal, a time-out, a file that cannot be read)
  // throws. The device reads off the UI thread.
  virtual QCoro::Task<std::optional<QByteArray>> readBytes(QString path) = 0;
};

// The files the app keeps in a folder for itself: the folder's marker and its
// description. Any other name, a leading dot or not, is an ordinary file.
inline bool isFolderRecord(const QString& name) {
  return name == QLatin1String(".keep") || name == QLatin1String(".meta.json");
}

// Names that the older file listing hides: markers, folder descriptions and
// the transcript and summary files beside an audio note.
inline bool hiddenInOlderListing(const QString& name) {
  return name == QLatin1String(".keep") || name == QLatin1String(".meta.json") ||
         name.endsWith(QLatin1String(".transcript.txt")) ||
         name.endsWith(QLatin1String(".summary.md"));
}

}  // namespace vexo
