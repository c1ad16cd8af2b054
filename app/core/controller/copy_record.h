#pragma once

#include <QList>
#include <QString>

#include "utils/files/file_replace.h"

namespace vexo {

// A copy that a crash, a kill or a power cut ended before it finished: what
// the doctor is told at the next start, so that it can be run again.
struct UnfinishedCopy {
  QString name;         // the copied file's or folder's name
  QString source;       // what was copied
  QString destination;  // where it was going (the target folder joined with `name`)
};

// The record of one copy task under way, kept in a folder of the app's own
// ("copies" in the app's data folder) for as long as the copy runs. It is
// made, and forced to the disk, when the copy starts, and goes when the copy
// ends in a way the app tells (completed, failed). Its maker holds
// a lock on it (file_replace::Lock) from the moment it is made, which the
// system ends with the process however it ends: a record whose lock can be
// taken names a copy that ended unseen. takeUnfinished() hands those over
// once and removes them; a record still held by a live copy (of this or
// another process) is left alone.
class CopyRecord {
 public:
  CopyRecord(const QString& name, const QString& source, const QString& destination);
  ~CopyRecord();  // the copy has ended: the record goes
  CopyRecord(const CopyRecord&) = delete;
  CopyRecord& operator=(const CopyRecord&) = delete;

  // The copy was stopped before it finished (the app closes): the record
  // stays, no longer held, so that the next start tells it.
  void keep();

  // Whether the record could be made (a copy runs without one when not).
  bool isRecorded() const { return !path_.isEmpty(); }

  // The records' folder: by default "copies" in the app's data folder.
  // Tests, and a helper process that copies for a test, set their own.
  static void setFolder(const QString& folder);
  static QString folder();

  // The copies whose records no live copy holds, each taken from the
  // folder as it is handed over: a second call names none of them again.
  static QList<UnfinishedCopy> takeUnfinished();

 private:
  QString path_;
  file_replace::Lock lock_ = file_replace::kNoLock;
};

}  // namespace vexo
