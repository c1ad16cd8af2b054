#pragma once

#include <functional>

#include "model/storage_backend.h"
#include "services/storage/drive_backend.h"

namespace vexo {

// The drive as a folder tree on this computer, below a working root: a
// folder holds an empty ".keep" as its marker and, for a sub-folder or a
// record, a ".meta.json" description. Every drive path is joined to the
// root through the drive path guard, and every file operation goes through
// device_tree (copies, deletes, link checks, on workers).
class DeviceDriveBackend : public DriveBackend {
 public:
  // `workingRoot` gives the root at the moment of each operation and throws
  // when there is none.
  explicit DeviceDriveBackend(std::function<QString()> workingRoot);

  QCoro::Task<void> createRecordFolder(QString path) override;
  QCoro::Task<void> updateRecordFolder(QString folder, QString name, QString disease,
                                       QString now) override;
  // One directory rename where the file system allows it (a case-only
  // change through a temporary sibling name); else a copy of the tree, the
  // originals removed only once every file arrived (a copy that fails
  // midway is removed again).
  QCoro::Task<void> renameRecordFolder(QString oldPath, QString newPath, bool moveContents,
                                       MoveProgress progress) override;
  // "file://" and a full path inside the old folder (under the working
  // root) becomes "file://" and the same place in the new one.
  QCoro::Task<std::optional<QString>> movedReference(QString reference, QString oldFolder,
                                                     QString newFolder) override;
  QCoro::Task<void> createFolder(QString path, QDateTime date, QString color) override;
  QCoro::Task<void> updateFolder(QString oldPath, QString newPath, QDateTime date,
                                 QString color) override;
  // A missing folder is no failure; a link is removed itself.
  QCoro::Task<void> deleteTree(QString path, QString what) override;
  // A missing file is no failure; a link is removed itself.
  QCoro::Task<void> deleteFile(QString path) override;
  QCoro::Task<void> renameFile(QString path, QString newPath) override;
  QCoro::Task<QString> fileForSaving(QString path, QString scratchDir) override;
  // Links inside the folder are skipped, never followed.
  QCoro::Task<void> downloadFolderTo(QString path, QString target) override;
  QCoro::Task<QList<StorageFolder>> listFolders(QString path) override;
  QCoro::Task<StorageItemList> listFiles(QString path) override;
  QCoro::Task<StorageItemList> listFilesOlder(QString path) override;
  // A full destination is used as it is, never joined under the root; the
  // address is "file://" and the full path.
  QCoro::Task<std::optional<QString>> uploadImage(QString destination, QString localPath) override;
  QCoro::Task<void> writeBytes(QString path, QByteArray bytes) override;
  QCoro::Task<void> writeProduced(QString path, Producer produce) override;
  QCoro::Task<std::optional<QByteArray>> readBytes(QString path) override;

  // Tests: whether a record folder move may rename the directory (false
  // takes the copy road, as between volumes), and a hook called before each
  // chunk that the copy road writes (it may throw to fail the copy there).
  static void setMoveSeamForTests(bool allowRename,
                                  std::function<void(const QString& source)> beforeChunk);

  // Bytes of every file below the working root, the writer's temporary
  // files left out; those whose writer has ended are removed on the way.
  QCoro::Task<double> usedBytes();
  // The working root's content copied into `target`, which must not overlap
  // it.
  QCoro::Task<void> copyTreeTo(QString target);
  // A queued upload: the local file copied into `folder` (a drive path, or a
  // full path used as it is) under `name`; a file the app removes once it is
  // stored becomes a new name of the same file where it can.
  QCoro::Task<void> storeUpload(QString folder, QString name, QString localPath,
                                UploadSource source = UploadSource::kept);
  // The folder on this computer that storeUpload writes into for `folder`.
  QString uploadFolder(const QString& folder) const;

 private:
  // A drive path joined to the working root, guarded.
  QString devicePath(const QString& drivePath, bool keepFinalLink = false) const;
  // A full path as it is, else a drive path below the working root.
  QString resolveFilePath(const QString& path) const;
  // Whether `newFull` names the entry `oldFull` under another spelling (only
  // the case changes, on a file system that ignores it); it is then renamed
  // so and keeps its marker.
  static bool renamedCaseOnly(const QString& oldFull, const QString& newFull);
  // Makes the new folder of a rename with its marker; refuses `newPath` when
  // something is there already.
  static void makeNewFolder(const QString& newFull, const QString& newPath);

  std::function<QString()> workingRoot_;
};

}  // namespace vexo
