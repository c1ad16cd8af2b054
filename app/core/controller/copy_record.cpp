/*
 * Keeps a small JSON record on disk for each copy while it runs, so that copies cut short by the
 * end of their process can be found by a later run. A CopyRecord made for a copy writes the name,
 * source and destination to a new, randomly named file in the copies folder and holds a lock on
 * it. Destroying the record deletes that file, while keep releases the lock and leaves the file
 * behind. takeUnfinished walks the folder and reports each record that has a name.
 */
#include "controller/copy_record.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "utils/files/app_data_folder.h"
#include "utils/log.h"

namespace vexo {

namespace {

AppDataFolder& recordsFolder() {
  // One folder object for the whole process, made on first call and shared by the constructor,
  // setFolder, folder and takeUnfinished.
  static AppDataFolder folder(QStringLiteral("copies"));
  return folder;
}

}  // namespace

CopyRecord::CopyRecord(const QString& name, const QString& source, const QString& destination) {
  const QString folder = recordsFolder().ready();
  if (folder.isEmpty()) {
    // Without a folder the record stays empty with path_ unset, so the destructor and keep do
    // nothing.
    qCWarning(lcStorage) << "no folder for the record of the copy of" << name;
    return;
  }
  const std::string text = QJsonDocument(QJsonObject{{QStringLiteral("name"), name},
                                                     {QStringLiteral("source"), source},
                                                     {QStringLiteral("destination"), destination}})
                               .toJson(QJsonDocument::Compact)
                               .toStdString();
  // A taken name is retried with a fresh random 64-bit name in hex, up to 16 times. Any other
  // failure gives up at once, and after 16 collisions the record is left empty.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString path = folder + QStringLiteral("/copy-") +
                         QString::number(QRandomGenerator::global()->generate64(), 16) +
                         QStringLiteral(".json");
    int fd = -1;
    file_replace::Lock lock = file_replace::kNoLock;
    const int made = file_replace::createNew(nativePath(path), &fd, &lock);
    if (made != 0) {
      if (file_replace::nameTaken(made)) continue;
      qCWarning(lcStorage) << "the record of the copy of" << name
                           << "cannot be made:" << qt_error_string(made);
      return;
    }
    const int written = file_replace::writeAll(fd, text);
    // The file is closed whatever the write's outcome; after a failed write the partial file is
    // removed and its lock released.
    file_replace::closeFile(fd);
    if (written != 0) {
      file_replace::removeFile(nativePath(path));
      file_replace::releaseLock(lock);
      qCWarning(lcStorage) << "the record of the copy of" << name
                           << "cannot be written:" << qt_error_string(written);
      return;
    }
    // The record must outlive a power cut as the copy's leftovers do.
    file_replace::syncFolder(nativePath(folder));
    // path_ and lock_ are set only after the text is written and the folder synced, so a non-empty
    // path_ names a complete record.
    path_ = path;
    lock_ = lock;
    return;
  }
}

CopyRecord::~CopyRecord() {
  if (path_.isEmpty()) return;
  // A record still held at destruction is deleted, because its copy ended while this process ran.
  file_replace::removeFile(nativePath(path_));
  file_replace::releaseLock(lock_);
}

void CopyRecord::keep() {
  if (path_.isEmpty()) return;
  // The lock is released but the file stays, and clearing path_ stops the destructor from deleting
  // it, so a later takeUnfinished reports it.
  file_replace::releaseLock(lock_);
  lock_ = file_replace::kNoLock;
  path_.clear();
}

void CopyRecord::setFolder(const QString& folder) { recordsFolder().set(folder); }

QString CopyRecord::folder() { return recordsFolder().path(); }

QList<UnfinishedCopy> CopyRecord::takeUnfinished() {
  QList<UnfinishedCopy> out;
  const QString folder = CopyRecord::folder();
  // A missing folder, or one that is a symbolic link, yields an empty list without reading
  // anything.
  if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return out;
  QDirIterator records(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (records.hasNext()) {
    // A record a live copy holds is passed by.
    file_replace::takeRecord(nativePath(records.next()), [&out](const std::string& text) {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
      const QString name = record.value(QStringLiteral("name")).toString();
      // Cut before its text was written: nothing is known of that copy.
      if (name.isEmpty()) return true;
      // A missing source or destination key comes out as an empty text; the record is still
      // reported.
      out.append({name, record.value(QStringLiteral("source")).toString(),
                  record.value(QStringLiteral("destination")).toString()});
      qCInfo(lcStorage) << "the copy of" << name << "did not finish";
      return true;
    });
  }
  return out;
}

}  // namespace vexo
