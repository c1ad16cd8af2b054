#include "services/audio/voice_note.h"

#include <QFile>
#include <QFileInfo>

#include "utils/exception.h"
#include "utils/log.h"
#include "utils/on_worker.h"

namespace vexo {

VoiceNote::VoiceNote(QString recordingPath, voice_notes::NoteFile note, QString folder)
    : recordingPath_(std::move(recordingPath)),
      note_(std::move(note)),
      folder_(std::move(folder)),
      lock_(recordingPath_ + QLatin1String(voice_notes::kLockSuffix)) {
  // Held as long as a job runs, however long: only a lock whose process
  // has ended is stale.
  lock_.setStaleLockTime(0);
}

VoiceNote::~VoiceNote() = default;

std::shared_ptr<VoiceNote> VoiceNote::hold(const QString& recordingPath,
                                           const voice_notes::NoteFile& note,
                                           const QString& folder) {
  std::shared_ptr<VoiceNote> held(new VoiceNote(recordingPath, note, folder));
  if (!held->lock_.tryLock(0)) return nullptr;
  return held;
}

QString VoiceNote::fileName() const { return QFileInfo(recordingPath_).fileName(); }

void VoiceNote::saveNote() {
  if (released_ || settled_) return;
  if (writing_) {
    rewrite_ = true;
    return;
  }
  writing_ = true;
  writeNotes(shared_from_this());  // runs on by itself
}

QCoro::Task<bool> VoiceNote::saveNoteNow() {
  if (released_ || settled_) co_return false;
  if (writing_) {
    // Not the case for a new note; any other waits for nothing.
    rewrite_ = true;
    co_return true;
  }
  writing_ = true;
  co_return co_await writeNotes(shared_from_this());
}

QCoro::Task<bool> VoiceNote::writeNotes(std::shared_ptr<VoiceNote> note) {
  // The note stays while its file is written: one settled meanwhile must
  // still take its note file away.
  for (;;) {
    note->rewrite_ = false;
    const QString recording = note->recordingPath_;
    const voice_notes::NoteFile file = note->note_;
    QString failure;
    try {
      std::function<voice_notes::NoteFile()> write = [recording, file] {
        return voice_notes::writeNote(recording, file);
      };
      const voice_notes::NoteFile written = co_await onWorker(std::move(write));
      if (!note->note_.recording) note->note_.recording = written.recording;
    } catch (const std::exception& e) {
      failure = describeFailure(e);
    }
    if (!failure.isEmpty())
      log(lcAudio(),
          QStringLiteral("Voice note ") + note->fileName() + QStringLiteral(": ") + failure);
    if (note->settled_) {
      // Everything went while the note was written: so does the note file.
      QFile::remove(voice_notes::notePathOf(recording));
      note->writing_ = false;
      co_return failure.isEmpty();
    }
    if (!note->rewrite_ || note->released_) {
      note->writing_ = false;
      co_return failure.isEmpty();
    }
  }
}

void VoiceNote::recordingStored() {
  if (released_ || note_.recordingStored) return;
  note_.recordingStored = true;
  if (aiDone_) return settle();
  // Still read by the AI service: the next start need not send it again.
  saveNote();
}

void VoiceNote::aiDone() {
  if (released_) return;
  aiDone_ = true;
  settle();
}

void VoiceNote::artifactWritten(const QString& path) {
  if (!released_) artifacts_.insert(path);
}

void VoiceNote::artifactStored(const QString& path) {
  if (released_ || !artifacts_.remove(path)) return;
  QFile::remove(path);
  settle();
}

void VoiceNote::release() {
  if (released_) return;
  released_ = true;
  lock_.unlock();
}

void VoiceNote::settle() {
  if (released_ || settled_ || removing_) return;
  if (note_.recordingStored && aiDone_ && !removeTried_ && QFileInfo::exists(recordingPath_)) {
    removing_ = removeTried_ = true;
    removeRecording(shared_from_this());  // settles again once done
    return;
  }
  if (QFileInfo::exists(recordingPath_) || !artifacts_.isEmpty()) return;
  // A note file being written goes once written.
  if (!writing_) QFile::remove(voice_notes::notePathOf(recordingPath_));
  settled_ = true;
  lock_.unlock();
}

QCoro::Task<void> VoiceNote::removeRecording(std::shared_ptr<VoiceNote> note) {
  const QString path = note->recordingPath_;
  std::function<void()> remove = [path] { QFile::remove(path); };
  co_await onWorker(std::move(remove));
  note->removing_ = false;
  if (QFileInfo::exists(path))
    log(lcAudio(), QStringLiteral("Voice note %1: the stored recording could not be removed; "
                                  "it stays with its note file")
                       .arg(note->fileName()));
  note->settle();
  if (note->settled_ && note->onSettled_) note->onSettled_();
}

}  // namespace vexo
