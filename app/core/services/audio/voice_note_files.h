#pragma once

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

// The folder that holds every doctor's folder; tests set their own (empty:
// the app data location's).
void setRoot(const QString& root);
QString root();
// The doctor's folder, made private when missing; throws when it cannot be
// made.
QString folderOf(const QString& doctorId);
// The signed-in doctor's folder ("doctorId"); throws when nobody is signed in.
QString currentFolder();

inline constexpr char kNoteSuffix[] = ".note.json";
inline constexpr char kTranscriptSuffix[] = ".transcript.txt";
inline constexpr char kSummarySuffix[] = ".summary.md";
inline constexpr char kLockSuffix[] = ".lock";

// What the app needs to store a recording again after a restart.
struct NoteFile {
  QString folderId;  // the drive folder, as the recorder was given it
  StorageBackend backend = StorageBackend::cloud;
  bool recordingStored = false;
};

QString notePathOf(const QString& recordingPath);
// Writes the note file beside the recording, flushed to the disk with the
// recording itself; throws when either cannot be made durable.
void writeNote(const QString& recordingPath, const NoteFile& note);
// The note file of the recording; none when it is missing or unreadable.
std::optional<NoteFile> readNote(const QString& recordingPath);

}  // namespace vexo::voice_notes
