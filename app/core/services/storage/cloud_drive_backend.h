#pragma once

#include <QStringList>
#include <memory>

#include "services/platform/cloud_storage.h"
#include "services/storage/drive_backend.h"
#include "utils/exception.h"

namespace vexo {

// A recursive cloud delete that could not remove every object: the objects
// left behind, out of `total` listed.
class CloudObjectsLeftException : public Exception {
 public:
  CloudObjectsLeftException(QStringList left, int total);
  const QStringList& left() const { return left_; }
  int total() const { return total_; }

 private:
  QStringList left_;
  int total_;
};

// The drive in cloud storage: objects through DesktopStorageRest, a folder
// being the objects below its path with an object ".keep" as its marker.
// Queued uploads and the older file listing go through the cloud storage
// plug-in (CloudStorage). Files move as streams through temporary files.
class CloudDriveBackend : public DriveBackend {
 public:
  QCoro::Task<void> createRecordFolder(QString path) override;
  // Writes the marker again; never fails.
  QCoro::Task<void> updateRecordFolder(QString folder, QString name, QString disease,
                                       QString now) override;
  // Every object copied (streamed through a temporary file) before any
  // original is deleted; when one cannot be copied, the copies made so far
  // are deleted again and the move fails naming it.
  QCoro::Task<void> renameRecordFolder(QString oldPath, QString newPath, bool moveContents,
                                       MoveProgress progress) override;
  // A download URL of an object below `oldFolder` becomes the download URL
  // of the moved object (its own download token).
  QCoro::Task<std::optional<QString>> movedReference(QString reference, QString oldFolder,
                                                     QString newFolder) override;
  QCoro::Task<void> createFolder(QString path, QDateTime date, QString color) override;
  QCoro::Task<void> updateFolder(QString oldPath, QString newPath, QDateTime date,
                                 QString color) override;
  // Every object below `path`; one that refuses does not stop the others,
  // and the call then fails with CloudObjectsLeftException.
  QCoro::Task<void> deleteTree(QString path, QString what) override;
  QCoro::Task<void> deleteFile(QString path) override;
  QCoro::Task<void> renameFile(QString path, QString newPath) override;
  QCoro::Task<QString> fileForSaving(QString path, QString scratchDir) override;
  QCoro::Task<void> downloadFolderTo(QString path, QString target) override;
  QCoro::Task<QList<StorageFolder>> listFolders(QString path) override;
  QCoro::Task<StorageItemList> listFiles(QString path) override;
  QCoro::Task<StorageItemList> listFilesOlder(QString path) override;
  QCoro::Task<std::optional<QString>> uploadImage(QString destination, QString localPath) override;
  QCoro::Task<void> writeBytes(QString path, QByteArray bytes) override;
  // None when the object does not exist (404).
  QCoro::Task<std::optional<QByteArray>> readBytes(QString path) override;

  // (The helpers are static: a cloud operation may still be on its way when
  // the drive that started it is gone, and it touches nothing of it.)

  // Writes the folder's empty marker.
  static QCoro::Task<void> writeMarker(QString folder);
  // Whether anything lies below `path`.
  static QCoro::Task<bool> folderExists(QString path);
  // Bytes of every object below `path`, markers left out; 0 when the
  // listing fails.
  static QCoro::Task<qint64> usedBytes(QString path);
  // Every folder of the doctor's tree downloaded below `target`, each file
  // streamed to disk. A file that fails, or whose name (or whose folder's
  // name) the path guard refuses, is logged and the copy goes on; when any
  // failed, the copy then fails naming them ("Could not copy 2 of 10 files:
  // Ann/a.pdf, Bob/b.png"). A refused folder counts every file below it.
  static QCoro::Task<void> downloadTree(QString doctorId, QString target);
  // One queued upload through the plug-in (progress under `uploadId`).
  static QCoro::Task<void> putFile(QString uploadId, QString objectName, QString localPath,
                                   QString contentType);
  // An object's metadata through the plug-in.
  static QCoro::Task<CloudStorageObject> metadata(QString path);

 private:
  // Copies every object below `oldPath` to `newPath`; returns the names of
  // the objects copied, and in `failed` those that could not be.
  static QCoro::Task<QStringList> copyFolder(QString oldPath, QString newPath, QStringList* failed);
  // Copy, then delete only what was copied; a move that left anything
  // behind (not copied, or copied but not deleted) fails, with the names.
  static QCoro::Task<void> moveFolder(QString oldPath, QString newPath);
  // All or nothing: every object copied, then the originals deleted; a copy
  // that fails deletes what was copied and fails naming the object.
  static QCoro::Task<void> moveRecordObjects(QString oldPath, QString newPath,
                                             MoveProgress progress);
  // Deletes exactly `names`, one at a time; returns those that could not be.
  static QCoro::Task<QStringList> deleteObjects(QStringList names);
  // Streams one object to another name (download to a temporary file,
  // upload from it).
  static QCoro::Task<void> copyObject(QString from, QString to, std::optional<QString> contentType);
  // What a tree copy has done so far: the files it tried and those that failed
  // (below the doctor's folder).
  // Files met by a copy of the tree, and those of them it could not copy,
  // named below the doctor's folder.
  struct TreeCopyTally {
    QString root;  // the doctor's folder, "<id>/"
    int files = 0;
    QStringList failed;
    void missing(const QString& name) {
      failed.append(name.startsWith(root) ? name.mid(root.size()) : name);
    }
  };
  static QCoro::Task<void> downloadFolder(QString cloudFolder, QString localParent,
                                          std::shared_ptr<TreeCopyTally> tally);
};

// The content type of a file by its extension; none when it is not known.
std::optional<QString> contentTypeOf(const QString& fileName);

}  // namespace vexo
