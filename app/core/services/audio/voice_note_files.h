#pragma once

#include <QFile>
#include <QString>
#include <optional>

#include "model/storage_backend.h"

namespace vexo::voice_notes {

// Where voice notes wait until they are stored in their drive folder: one
// private folder per doctor under the app's data location
// ("<app data>/voice_notes/<doctor id>"), never a shared temporary folder,
// so that nothing a later start, another window or the system empties takes
// them. Beside each recording lie its transcript and summary once written,
// and its note file ("<recording>.note.json": the drive folder, the storage
// and whether the recording is stored yet). Each file stays until it is
// stored where the doctor finds it; the note file goes with the last of them.
//
// Everything in these folders is read back as outside input: a folder that
// is a link is refused, a link inside one is never followed, and a note's
// folder is used only when it is one of the signed-in doctor's own.

// The folder that holds every doctor's folder; tests set their own (empty:
// the app data location's).
void setRoot(const QString& root);
QString root();
// The doctor's folder, made private when missing (and the folder of every
// doctor's folder with it). A folder that is a link, no folder or another
// user's is refused: this throws, as it does when the folder cannot be made.
// The rights of a folder that was already there are left as they are.
QString folderOf(const QString& doctorId);
// The signed-in doctor's folder ("doctorId"); throws when nobody is signed in.
QString currentFolder();

inline constexpr char kNoteSuffix[] = ".note.json";
inline constexpr char kTranscriptSuffix[] = ".transcript.txt";
inline constexpr char kSummarySuffix[] = ".summary.md";
inline constexpr char kLockSuffix[] = ".lock";

// Which file a recording is, as the system knows it: its disk and its
// number there, its size and the time of its last change. The app notes it
// when the recording is handed on, and sends a recording only while its
// name still leads to that file.
struct RecordingIdentity {
  quint64 device = 0;
  quint64 file = 0;
  qint64 size = -1;
  qint64 modifiedNs = 0;
  bool operator==(const RecordingIdentity&) const = default;
};

// What the app needs to store a recording again after a restart.
struct NoteFile {
  // The drive folder: a record folder of the doctor ("<doctor id>/..."), or
  // with `inSyncFolder` a folder of the desktop sync folder, relative to it.
  QString folderId;
  StorageBackend backend = StorageBackend::cloud;
  bool inSyncFolder = false;
  bool recordingStored = false;
  // The recording as it was when the note was first written; none in a
  // note file of an earlier version.
  std::optional<RecordingIdentity> recording;
};

// The note file of a recording that goes to `folder` on `backend`: a folder
// of the desktop sync folder `syncFolder` (a full path inside it) is kept
// relative to it; any other folder as it is.
NoteFile noteFor(const QString& folder, StorageBackend backend, const QString& syncFolder);

// The folder that a note read back may be stored in: its record folder when
// that is a drive path below `doctorId` (the doctor whose notes folder holds
// it, who is signed in), or on the device its folder resolved inside the
// desktop sync folder `syncFolder`. None for anything else (a full path, a
// path that leaves its root, another doctor's folder, no sync folder).
std::optional<QString> acceptedFolder(const NoteFile& note, const QString& doctorId,
                                      const QString& syncFolder);

QString notePathOf(const QString& recordingPath);
// Writes the note file beside the recording, flushed to the disk with the
// recording itself; throws when either cannot be made durable. A note that
// has no identity of its recording yet gets the recording's (it is returned
// with it).
NoteFile writeNote(const QString& recordingPath, const NoteFile& note);
// The note file of the recording; none when it is missing, unreadable or a
// link.
std::optional<NoteFile> readNote(const QString& recordingPath);

// The identity of the plain file at `path` (never through a link at its
// name) and how many names it has; none when it is missing, a link or no
// plain file.
struct FileStatus {
  RecordingIdentity identity;
  qint64 links = 0;
};
std::optional<FileStatus> statusOf(const QString& path);
std::optional<FileStatus> statusOf(const QFile& openFile);

// Whether the recording at `path` is the app's own file: a plain file of one
// name (two when `storedCopy` names the copy the drive keeps as a second
// name of it), and the file the note recorded when it has an identity. Its
// identity then; none when it is not (a file the user made a second name
// of, another file put in its place).
std::optional<RecordingIdentity> ownRecording(const QString& path, const NoteFile& note,
                                              const QString& storedCopy = QString());

// The folders of `folder` below the folder `root`, by name as the path
// gives them (no link resolved); none when `folder` does not lie below
// `root`. `throughLink` tells whether one of them is a link (or a junction).
std::optional<QStringList> foldersBelow(const QString& root, const QString& folder,
                                        bool* throughLink);

// Whether `path` is a file of its own: not a link, not a folder.
bool isPlainFile(const QString& path);
// Opens the file at `path` for reading without following a link at its
// name; false (the file closed) when it is a link or no plain file.
bool openPlainFile(QFile& file, const QString& path);

}  // namespace vexo::voice_notes
