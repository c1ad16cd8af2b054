#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "controller/page_state.h"
#include "model/category_records.h"
#include "model/disease.h"
#include "model/storage_backend.h"
#include "model/storage_folder.h"
#include "model/storage_item.h"
#include "model/storage_upload_queue_item.h"
#include "services/platform/cloud_storage.h"
#include "services/storage/cloud_drive_backend.h"
#include "services/storage/device_drive_backend.h"
#include "services/storage/upload_clash.h"
#include "utils/exception.h"

class QWidget;

namespace vexo {

// The app-wide store of the drive. One instance lives for the whole process;
// screens listen to `changed`.
//
// It holds where drive operations go (the storage backend, the online /
// offline switch and the two device roots), the results of the listings,
// the upload queue, the storage figures and the metadata cache. The page the
// main view shows is a store of its own (PageState): the drive reads it to
// list "the shown record's folder" again after a change, and a switch of the
// backend takes the page along. Every drive operation checks its paths,
// then hands the storage work to the backend chosen when it starts:
//   cloud  - CloudDriveBackend: cloud storage through DesktopStorageRest
//            (queued uploads and the older file listing through the cloud
//            storage plug-in);
//   device - DeviceDriveBackend: a folder tree under the working device
//            root: the desktop sync folder while offline when it exists,
//            else the app's own folder "vexo/<doctor id>" under the
//            application-support directory.
//
// Every drive path, typed name and outside name passes the drive path guard
// (drive_path_guard.h) before anything is written or deleted. Files move as
// streams; nothing holds a whole file in memory. The drive shows nothing:
// operations report through their results, exceptions and `changed`, and
// the screens tell the user.
class DriveProvider : public QObject {
  Q_OBJECT
 public:
  DriveProvider();
  ~DriveProvider() override;

  // ---- State --------------------------------------------------------------
  StorageBackend backend() const { return backend_; }
  const std::optional<QString>& deviceRoot() const { return deviceRoot_; }
  const std::optional<QString>& syncRoot() const { return syncRoot_; }
  // The working root as text: the sync root, else the device root, else "".
  QString deviceRootPath() const;
  bool isLoading() const { return isLoading_; }
  bool isOffline() const { return isOffline_; }

  // The page state and the catalogue are stores of their own (PageState,
  // CatalogStore); these accessors of the drive read them for the callers
  // that know them by the drive.
  int page() const { return PageState::shared().number(); }
  int previousPage() const { return PageState::shared().previousNumber(); }
  const QString& fileId() const { return PageState::shared().fileId(); }
  const QString& folderId() const { return PageState::shared().folderId(); }
  const QString& fileName() const { return PageState::shared().fileName(); }
  const QString& folderName() const { return PageState::shared().folderName(); }
  const QString& offlinePatientFolder() const { return PageState::shared().offlineRecordFolder(); }
  const QString& offlineFolder() const { return PageState::shared().offlineFolder(); }
  const std::optional<CategoryData>& selectedCategory() const;
  const QList<Disease>& diseases() const;

  const QString& usedStorageText() const { return usedStorageText_; }
  const QString& totalStorageText() const { return totalStorageText_; }
  const std::optional<QList<StorageFolder>>& folders() const { return folders_; }
  const std::optional<StorageItemList>& files() const { return files_; }
  const QList<UploadQueueItem*>& uploadQueue() const { return uploadQueue_; }
  bool isProcessingQueue() const { return isProcessingQueue_; }
  const QHash<QString, CloudStorageObject>& metadataCache() const { return metadataCache_; }
  QTimer* cacheCleanupTimer() { return &cacheCleanupTimer_; }

  // ---- Page state and storage mode ----------------------------------------
  // Sets the page (the previous page takes the old one when it changes) and
  // the shown record or folder; no id or name given clears them. Forwards to
  // the page state.
  void updatePage(int page, const QString& fileId = QString(), const QString& fileName = QString());
  void updateFolderFiles(const QString& folderId, const QString& folderName);
  // The header's online/offline switch (true: offline); stored as the
  // preference "desktop_offline_mode"; refreshes the storage figures.
  QCoro::Task<void> changeSwitch(bool offline);
  // Applies the stored switch when the main view opens.
  QCoro::Task<void> hydrateDesktopMode();
  void setBackend(StorageBackend backend);
  QCoro::Task<void> initDeviceRoot(qint64 doctorId);
  QCoro::Task<void> configureDesktopSyncRoot();
  // ---- End of the doctor's session (Session runs these) -------------------
  // Drops every queued upload: no dropped item is sent again. Notifies
  // unless told not to.
  void dropUploadQueue(bool notifyListeners = true);
  // Cancels the cloud upload on its way, if any; never fails.
  QCoro::Task<void> cancelRunningUpload();
  // Forgets what belongs to the signed-in doctor's session: the device root
  // "vexo/<doctor id>", the listings and the metadata cache. It notifies
  // nobody: the next main view reads the state when it is made.
  void resetSessionState();
  // Forgets the listings and the metadata cache, quietly.
  void forgetListings();
  // Hands the diseases to the catalogue's disease choices.
  void addDiseases(const QList<Disease>& diseases);
  void updateCategoryData(const CategoryData& category);
  void dispose();

  // ---- Record folders ------------------------------------------------------
  // The record folder id: the doctor id, "/" and the cleaned record name.
  static QString recordFolderId(qint64 doctorId, const QString& recordName);
  QCoro::Task<void> createDoctorFolderInFirebase(QString doctorId);
  QCoro::Task<void> createPatients(QString parent, QString name);
  QCoro::Task<void> updatePatients(QString disease, QString folder, QString name);
  // Progress of a record folder move: files (objects) done of all.
  using Progress = DriveBackend::MoveProgress;
  // Moves the record folder `oldPath` to `newPath` (with `moveContents`,
  // everything in it, all or nothing; see DriveBackend::renameRecordFolder).
  QCoro::Task<void> renamePatientFolder(bool moveContents, QString newPath, QString oldPath,
                                        Progress progress = {});
  // After a spreadsheet record's folder moved from `oldPath` to `newPath`:
  // the image cells of its grid file ("<newPath>/data.csv") that name a
  // picture inside the old folder are made to name it in the new one; the
  // file is written again only when a cell changed. Returns the cells
  // changed (0 without a grid file). A failure to write is thrown.
  QCoro::Task<int> followGridImages(QString oldPath, QString newPath);
  QCoro::Task<void> deletePatients(QString path);

  // ---- Folder and file operations ------------------------------------------
  QCoro::Task<void> createFolder(QDateTime date, QString parent, QString color, QString name);
  QCoro::Task<void> updateFolder(QDateTime date, QString path, QString color, QString name);
  QCoro::Task<void> deleteFolder(QString path);
  QCoro::Task<void> deleteFileByPath(QString path);
  QCoro::Task<void> updateFileName(QString path, QString newName);
  // Where to save a file, asked with its name: none when the user cancels.
  using SaveTargetChooser = std::function<QCoro::Task<std::optional<QString>>(QString fileName)>;
  // Fetches the file, then saves it where `chooseTarget` says (a link there
  // is written through: the user chose the place). Returns where it was
  // saved, none when cancelled; a failure is logged and thrown.
  QCoro::Task<std::optional<QString>> downloadFile(QString fileName, QString path,
                                                   SaveTargetChooser chooseTarget);
  // Copies the folder at `path` with everything below it into a new folder
  // inside `targetDir` on this computer, named like the drive folder ("name
  // (1)", "name (2)" ... when that name is taken there). Each file is
  // written whole or not at all. Returns the folder written; a failure is
  // logged and thrown (from the cloud after every other file was tried,
  // naming the files left out). The busy flag is not raised: the folder
  // list stays on screen meanwhile.
  QCoro::Task<QString> downloadFolderTree(QString path, QString targetDir);
  static QString findExtension(const QString& fileName);
  static QString removeExtension(const QString& fileName);

  // ---- Upload queue and uploads --------------------------------------------
  // Queues one file for upload into `folder` (a drive path, or on the device
  // a full path used as it is) on `backend`, by default the one of this
  // moment; `done`, when given, hears once whether it was stored. `source`
  // says whether the local file stays once stored.
  void enqueueLocalFileForUpload(const QString& folder, const QString& fileName,
                                 const QString& localPath, UploadQueueItem::Done done = {},
                                 std::optional<StorageBackend> backend = std::nullopt,
                                 UploadSource source = UploadSource::kept);
  // Queues files the user picked, in their order, for upload into `folder`.
  void desktopUploadAnyTypeData(const QString& folder, const QStringList& paths);
  // What an upload of the local file `localPath` as `name` into `folder`
  // would meet on the backend of this moment: nothing, a file with the same
  // bytes, or a different file (a file queued for that place counts, as it
  // will be there first). With a different file, `freeName` is the first
  // numbered name ("lab_report (2).pdf") that is neither in the folder nor
  // queued for it. Sizes are compared first; the cloud's checksum, else its
  // bytes, only for the same size. `reserved` names files about to be
  // queued there: another file, and never a free name. A failure to look
  // is thrown.
  struct UploadCheck {
    upload_clash::Clash clash = upload_clash::Clash::none;
    QString freeName;
  };
  QCoro::Task<UploadCheck> checkUpload(QString folder, QString name, QString localPath,
                                       QStringList reserved = {});
  QCoro::Task<void> processUploadQueue();
  QCoro::Task<std::optional<QString>> uploadImageToStorage(QString destination, QString localPath);
  // The grid file's text roads over readGridFile / writeGridFile: the read
  // gives nothing for a missing file and for one that could not be read.
  QCoro::Task<void> uploadCSVToStorage(QString path, QString text);
  QCoro::Task<std::optional<QString>> readCSVFromStorage(QString path);

  // A grid file read as it is: its UTF-8 bytes, or that it does not exist, or
  // that it could not be read (a refusal, a time-out, bytes that are not
  // UTF-8, a device error), with the failure's text. Only `missing` means
  // there is no file to keep. The object name in the cloud; on the device a
  // full path ("/", "\" or a drive letter) as it is, any other below the
  // device root ("Device root not initialized" without one). The device's
  // failures are logged as "Error reading CSV: ". Never throws.
  struct GridFileRead {
    enum class Outcome { text, missing, failed };
    Outcome outcome = Outcome::failed;
    QByteArray bytes;  // text: the file's bytes
    QString error;     // failed: why
  };
  QCoro::Task<GridFileRead> readGridFile(QString path);
  // Writes a grid file whole or not at all: on the device a temporary file
  // renamed over the old one (off the UI thread), in the cloud one upload
  // ("text/csv"). A failure is logged as "Error uploading CSV: " and thrown.
  QCoro::Task<void> writeGridFile(QString path, QByteArray utf8);
  // The same, with the bytes made piece by piece by `produce` on a worker
  // (it hands each piece, in order, to the function it is given); the
  // device writes each piece as it comes.
  using GridFileProducer = std::function<void(const std::function<void(QByteArrayView)>& put)>;
  QCoro::Task<void> writeGridFile(QString path, GridFileProducer produce);

  // ---- Storage quota -------------------------------------------------------
  QCoro::Task<void> refreshQuota();
  QCoro::Task<void> storageQuotaFirebase(QString path);
  QCoro::Task<void> storageQuotaDevice();
  template <class T>
  static QList<QList<T>> _chunkList(const QList<T>& list, int size) {
    QList<QList<T>> groups;
    for (qsizetype i = 0; i < list.size(); i += size) groups.append(list.mid(i, size));
    return groups;
  }

  // ---- Copy of the cloud tree ----------------------------------------------
  QCoro::Task<void> syncCloudTreeToDesktop(QString target);

  // ---- Listings ------------------------------------------------------------
  QCoro::Task<void> folderInPatientsDesktop(QString path);
  QCoro::Task<void> filesInFolderDesktop(QString path);
  QCoro::Task<void> listFilesInFolder(QString path, bool loadMetadata = false);

  // ---- Seams for the tests -------------------------------------------------
  // The wait before an upload retry (default: a timer).
  using Delay = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
  void setRetryDelay(Delay delay) { retryDelay_ = std::move(delay); }
  // The n-th retry of an upload waits n times this (default 2 s).
  void setRetryBackoffBase(std::chrono::milliseconds base) { retryBackoffBase_ = base; }
  // Runs the cache cleanup as a tick of cacheCleanupTimer() does.
  void cleanMetadataCacheTick();
  // Puts metadata in the cache (tests of the cleanup).
  void cacheMetadata(const QString& path, const CloudStorageObject& metadata) {
    metadataCache_.insert(path, metadata);
  }

 signals:
  void changed();

 private:
  using Step = std::function<QCoro::Task<void>()>;

  void notify() { emit changed(); }
  void setLoading(bool loading, bool notifyListeners = true);
  // Runs one change with the busy flag raised and notified: a failure is
  // logged as "<operation> error: ..." and thrown on once the flag is down.
  // Nothing more happens once the drive is gone.
  QCoro::Task<void> whileBusy(QString operation, Step step);
  // Shows a files listing unless a newer one is shown already.
  bool showFiles(quint64 ticket, const StorageItemList& files);
  // Runs one listing with the busy flag raised quietly; a failure is logged
  // with `report` and dropped.
  QCoro::Task<void> whileListing(Step step, std::function<void(const QString&)> report);
  // The header's switch applied: the backend, the sync root, the figures.
  QCoro::Task<void> applyOfflineMode(bool offline);
  QString doctorIdText() const;
  // The working root: the sync root, else the device root; throws "Device
  // root not initialized" without one.
  QString workingRoot() const;
  DriveBackend& storage(StorageBackend backend);
  void pruneCache(const QString& prefix);

  // Deletes the folder tree at `path` (a record or a sub-folder: `what` in
  // the log) and lists the current folder again; `operation` names it in
  // the error log.
  QCoro::Task<void> _deleteTreeAndReload(QString path, QString what, QString operation);

  // Puts the item's file through the cloud storage plug-in. Only a
  // temporary failure (unreachable, broken or timed-out connection, 429,
  // 5xx) is tried again, at most 3 times, the n-th retry after n times the
  // back-off base; an item that left the queue is never sent again.
  QCoro::Task<void> _uploadFileToFirebaseWithProgress(UploadQueueItem* item, int retryCount = 0);
  QCoro::Task<void> _uploadFileToDevice(UploadQueueItem* item);
  // The queued item that will store a file as `name` in `folder` on
  // `backend`, the last one queued; none when nothing is queued there.
  const UploadQueueItem* queuedAs(StorageBackend backend, const QString& folder,
                                  const QString& name) const;
  void _setFallbackQuota();
  QCoro::Task<void> _loadMetadataForItems(StorageItemList items);
  QCoro::Task<void> _loadMetadataForItem(StorageItemPtr item);

  CloudDriveBackend cloud_;
  DeviceDriveBackend device_{[this] { return workingRoot(); }};
  StorageBackend backend_ = StorageBackend::cloud;
  std::optional<QString> deviceRoot_;
  std::optional<QString> syncRoot_;
  bool isLoading_ = false;
  bool isOffline_ = false;
  QString usedStorageText_ = QStringLiteral("0");
  QString totalStorageText_ = QStringLiteral("0");
  std::optional<QList<StorageFolder>> folders_;
  std::optional<StorageItemList> files_;
  // Listings may finish out of order: each takes a number when it starts,
  // and a result older than the one shown is dropped.
  quint64 foldersListings_ = 0;
  quint64 foldersShown_ = 0;
  quint64 filesListings_ = 0;
  quint64 filesShown_ = 0;
  QList<UploadQueueItem*> uploadQueue_;
  bool isProcessingQueue_ = false;
  QHash<QString, CloudStorageObject> metadataCache_;
  QTimer cacheCleanupTimer_;
  Delay retryDelay_;
  std::chrono::milliseconds retryBackoffBase_{2000};
  // The cloud upload on its way, to cancel when signing out.
  QString runningUploadId_;
};

}  // namespace vexo
