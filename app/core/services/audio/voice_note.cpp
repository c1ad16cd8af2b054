#include "services/audio/voice_note.h"

#include <QFile>
#include <QFileInfo>

#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

VoiceNote::VoiceNote(QString recordingPath, voice_notes::NoteFile note)
    : recordingPath_(std::move(recordingPath)),
      note_(std::move(note)),
      lock_(recordingPath_ + QLatin1String(voice_notes::kLockSuffix)) {
  // Held as long as a job runs, however long: only a lock whose process
  // has ended is stale.
  lock_.setStaleLockTime(0);
}

VoiceNote::~VoiceNote() = default;

std::shared_ptr<VoiceNote> VoiceNote::hold(const QString& recordingPath,
                                           const voice_notes::NoteFile& note) {
  std::shared_ptr<VoiceNote> held(new VoiceNote(recordingPath, note));
  if (!held->lock_.tryLock(0)) return nullptr;
  return held;
}

QString VoiceNote::fileName() const { return QFileInfo(recordingPath_).fileName(); }

void VoiceNote::recordingStored() {
  if (released_ || note_.recordingStored) return;
  note_.recordingStored = true;
  if (aiDone_) return settle();
  // Still read by the AI service: the next start need not send it again.
  try {
    voice_notes::writeNote(recordingPath_, note_);
  } catch (const std::exception& e) {
    log(QStringLiteral("Voice note ") + fileName() + QStringLiteral(": ") + describeFailure(e));
  }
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
  if (released_ || settled_) return;
  if (note_.recordingStored && aiDone_) QFile::remove(recordingPath_);
  if (QFileInfo::exists(recordingPath_) || !artifacts_.isEmpty()) return;
  QFile::remove(voice_notes::notePathOf(recordingPath_));
  settled_ = true;
  lock_.unlock();
}

}  // namespace vexo
