#pragma once

#include <QLockFile>
#include <QSet>
#include <QString>
#include <memory>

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
class VoiceNote {
 public:
  // Takes the note's lock; null when another window holds it.
  static std::shared_ptr<VoiceNote> hold(const QString& recordingPath,
                                         const voice_notes::NoteFile& note);
  ~VoiceNote();

  const QString& recordingPath() const { return recordingPath_; }
  QString fileName() const;
  const voice_notes::NoteFile& note() const { return note_; }

  // Whether the session still holds the note and some of its files are not
  // stored yet.
  bool isUnstored() const { return !released_ && !settled_; }
  bool isReleased() const { return released_; }

  void recordingStored();
  // The AI service no longer reads the recording (its results are written,
  // or it failed).
  void aiDone();
  void artifactWritten(const QString& path);
  void artifactStored(const QString& path);
  void release();

 private:
  VoiceNote(QString recordingPath, voice_notes::NoteFile note);
  void settle();

  QString recordingPath_;
  voice_notes::NoteFile note_;
  QLockFile lock_;
  bool aiDone_ = false;
  QSet<QString> artifacts_;  // written, not stored yet
  bool settled_ = false;
  bool released_ = false;
};

}  // namespace vexo
