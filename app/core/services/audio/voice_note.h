#pragma once

#include <QCoro/QCoroTask>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "services/audio/voice_note_files.h"

namespace vexo {

// The files of one voice note on this computer while the app stores them:
// the recording, later its transcript and summary, and its note file.
//
//   recording: removed once stored AND the AI service is done with it
//   transcript, summary: each removed once stored
//   note file: removed with the last of them (the note is then settled)
//
// A file whose upload failed or was dropped stays, and so does the note
// file: the next start sends it again. While a note is held here its lock
// file ("<recording>.lock") keeps another window from sending it too.
// `release` (the session ended) lets go of the lock and removes nothing
// more.
//
// The note file is written on a worker (the recording is forced to the disk
// first, megabytes for a long note), one write at a time: a change made
// meanwhile is written after it, and a note settled meanwhile loses its
// note file once the write is done. The recording, an hour of it tens of
// megabytes, is removed on a worker too: the file system takes tens of
// milliseconds to free it.
class VoiceNote : public std::enable_shared_from_this<VoiceNote> {
 public:
  // Takes the note's lock; null when another window holds it. `folder` is
  // where its files go: the folder the recorder was given, or the one a
  // note read back was accepted for.
  static std::shared_ptr<VoiceNote> hold(const QString& recordingPath,
                                         const voice_notes::NoteFile& note, const QString& folder);
  ~VoiceNote();

  const QString& recordingPath() const { return recordingPath_; }
  QString fileName() const;
  const voice_notes::NoteFile& note() const { return note_; }
  const QString& folder() const { return folder_; }
  StorageBackend backend() const { return note_.backend; }

  // Whether an earlier session left the note (it was sent again).
  bool wasResumed() const { return resumed_; }
  void markResumed() { resumed_ = true; }
  // Whether the user was told that a file of the note is kept; true the
  // first time it is asked.
  bool tellKeptOnce() { return !std::exchange(toldKept_, true); }

  // Whether the session still holds the note and some of its files are not
  // stored yet.
  bool isUnstored() const { return !released_ && !settled_; }
  bool isReleased() const { return released_; }
  // Every file is stored: nothing of the note is left on this computer.
  bool isSettled() const { return settled_; }
  // Whether a transcript or summary of the note is written and not stored
  // yet.
  bool hasUnstoredArtifacts() const { return !artifacts_.isEmpty(); }

  // Makes the recording durable and writes the note file beside it, on a
  // worker. A failure is logged: the note goes on, and if it is cut short
  // its recording is found as one that never became a note.
  void saveNote();
  // The same, awaited: a new note's file is whole on the disk before
  // anything of the note goes out. The first write notes which file the
  // recording is. False when it could not be written (logged).
  QCoro::Task<bool> saveNoteNow();
  void recordingStored();
  // The AI service no longer reads the recording (its results are written,
  // or it failed).
  void aiDone();
  void artifactWritten(const QString& path);
  void artifactStored(const QString& path);
  void release();
  // Called when the note settles after a removal that ran on a worker (a
  // settle within one of the calls above is seen by their caller).
  void setOnSettled(std::function<void()> onSettled) { onSettled_ = std::move(onSettled); }

 private:
  VoiceNote(QString recordingPath, voice_notes::NoteFile note, QString folder);
  void settle();
  // Writes the note file until no change is left to write; false when the
  // last write failed.
  static QCoro::Task<bool> writeNotes(std::shared_ptr<VoiceNote> note);
  static QCoro::Task<void> removeRecording(std::shared_ptr<VoiceNote> note);

  QString recordingPath_;
  voice_notes::NoteFile note_;
  QString folder_;
  QLockFile lock_;
  bool resumed_ = false;
  bool toldKept_ = false;
  bool aiDone_ = false;
  QSet<QString> artifacts_;  // written, not stored yet
  bool settled_ = false;
  bool released_ = false;
  bool writing_ = false;      // a write of the note file runs
  bool rewrite_ = false;      // the note changed while it ran
  bool removing_ = false;     // the recording is being removed on a worker
  bool removeTried_ = false;  // ... once: one that stays is left for the next start
  std::function<void()> onSettled_;
};

}  // namespace vexo
