#include "controller/audio_processing_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "controller/drive_provider.h"
#include "services/audio/audio_ai_service.h"
#include "services/audio/voice_note.h"
#include "services/audio/voice_note_files.h"
#include "services/storage/device_tree.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {
namespace {

bool isNoteCompanion(const QString& name) {
  for (const char* suffix : {voice_notes::kNoteSuffix, voice_notes::kTranscriptSuffix,
                             voice_notes::kSummarySuffix, voice_notes::kLockSuffix})
    if (name.endsWith(QLatin1String(suffix))) return true;
  return false;
}

QString drivePathOf(const QString& folder, const QString& name) {
  return QDir::cleanPath(QDir::fromNativeSeparators(folder + QLatin1Char('/') + name));
}

}  // namespace

AudioProcessingManager::AudioProcessingManager(QObject* parent)
    : QObject(parent),
      ai_(new AudioAIService(this)),
      clock_([] { return QDateTime::currentMSecsSinceEpoch() * 1000; }),
      scheduler_([this](int ms, std::function<void()> action) {
        QTimer::singleShot(ms, this, std::move(action));
      }) {}

AudioProcessingManager::~AudioProcessingManager() {
  for (const std::shared_ptr<VoiceNote>& note : notes_) note->release();
}

void AudioProcessingManager::startProcessing(const QString& fileName, const QString& localPath,
                                             DriveProvider& drive, const QString& folderId) {
  voice_notes::NoteFile file;
  file.folderId = folderId;
  // The recording and its companions go to the storage of the job's start,
  // whatever the switch says meanwhile.
  file.backend = drive.backend();
  voice_notes::writeNote(localPath, file);
  std::shared_ptr<VoiceNote> note = VoiceNote::hold(localPath, file);
  if (!note) throw Exception(QStringLiteral("The voice note is in use by another window"));
  notes_.push_back(note);
  _startJob(std::move(note), fileName, drive, Plan{});
}

QString AudioProcessingManager::_startJob(std::shared_ptr<VoiceNote> note, const QString& fileName,
                                          DriveProvider& drive, Plan plan) {
  // Two recordings finished within one clock tick still get ids of their own.
  const qint64 micros = std::max(clock_(), lastId_ + 1);
  lastId_ = micros;
  AudioProcessingJob job;
  job.id = QString::number(micros);
  job.folderId = note->note().folderId;
  job.localPath = note->recordingPath();
  job.fileName = fileName;
  jobs_.prepend(job);
  emit changed();
  _processJob(job, &drive, std::move(note), plan);  // runs on by itself
  return job.id;
}

void AudioProcessingManager::dismissJob(const QString& id) {
  const auto removed = jobs_.removeIf([&](const AudioProcessingJob& job) { return job.id == id; });
  if (removed > 0) emit changed();
}

void AudioProcessingManager::_enqueue(DriveProvider& drive, const std::shared_ptr<VoiceNote>& note,
                                      const QString& name, const QString& path, bool recording) {
  QPointer<AudioProcessingManager> self(this);
  const quint64 session = session_;
  drive.enqueueLocalFileForUpload(
      note->note().folderId, name, path,
      [self, session, note, path, name, recording](bool stored, const QString& error) {
        // Dropped with its session: the file waits for the next start.
        if (note->isReleased()) return;
        if (stored) {
          if (recording)
            note->recordingStored();
          else
            note->artifactStored(path);
        } else if (!error.isEmpty() && self && self->session_ == session) {
          emit self->notice(
              QStringLiteral("Voice note %1 could not be stored: %2. It is kept in %3 and sent "
                             "again the next time you open Vexo.")
                  .arg(name, error, QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
        }
        if (self) self->forgetSettledNotes();
      },
      note->note().backend);
}

QCoro::Task<void> AudioProcessingManager::_processJob(AudioProcessingJob job,
                                                      QPointer<DriveProvider> drive,
                                                      std::shared_ptr<VoiceNote> note, Plan plan) {
  QPointer<AudioProcessingManager> self(this);
  const quint64 session = session_;
  // The session that started the job is still on.
  const auto live = [&self, session] { return self && self->session_ == session; };
  const QString folder = QFileInfo(job.localPath).absolutePath();
  try {
    _updateJob(job.id, AudioProcessingStatus::uploadingAudio, 0.10);
    if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    if (plan.uploadRecording && !note->note().recordingStored && QFileInfo::exists(job.localPath))
      _enqueue(*drive, note, job.fileName, job.localPath, true);

    QStringList artifacts;
    if (plan.runAi) {
      _updateJob(job.id, AudioProcessingStatus::transcribing, 0.35);
      const QString transcript = co_await ai_->transcribeAudio(job.localPath);
      if (!live()) co_return;
      _updateJob(job.id, AudioProcessingStatus::summarizing, 0.65);
      const QString summary = co_await ai_->summarizeTranscript(transcript);
      if (!live()) co_return;
      _updateJob(job.id, AudioProcessingStatus::uploadingArtifacts, 0.85);
      const auto [transcriptPath, summaryPath] =
          _writeArtifacts(folder, job.fileName, transcript, summary);
      artifacts = {transcriptPath, summaryPath};
    } else {
      _updateJob(job.id, AudioProcessingStatus::uploadingArtifacts, 0.85);
      for (const char* suffix : {voice_notes::kTranscriptSuffix, voice_notes::kSummarySuffix}) {
        const QString path = job.localPath + QLatin1String(suffix);
        if (QFileInfo::exists(path)) artifacts << path;
      }
    }
    if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    for (const QString& path : artifacts) note->artifactWritten(path);
    for (const QString& path : artifacts)
      _enqueue(*drive, note, QFileInfo(path).fileName(), path, false);
    note->aiDone();
    _updateJob(job.id, AudioProcessingStatus::completed, 1.0);
    const QString id = job.id;
    scheduler_(kDismissDelayMs, [self, id] {
      if (self) self->dismissJob(id);
    });
  } catch (const std::exception& e) {
    // A job of an ended session stops quietly; its files wait.
    if (!live()) co_return;
    const QString error = describeFailure(e);
    log(QStringLiteral("Audio processing failed: ") + error);
    note->aiDone();
    _updateJob(job.id, AudioProcessingStatus::failed, progressOf(job.id), error);
  }
  if (self) forgetSettledNotes();
}

std::pair<QString, QString> AudioProcessingManager::_writeArtifacts(const QString& folder,
                                                                    const QString& fileName,
                                                                    const QString& transcript,
                                                                    const QString& summary) {
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
      fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..") ||
      fileName == QLatin1String("."))
    throw Exception(QStringLiteral("Not a file name: \"%1\"").arg(fileName));
  const QDir dir(folder);
  const QString transcriptPath =
      dir.filePath(fileName + QLatin1String(voice_notes::kTranscriptSuffix));
  const QString summaryPath = dir.filePath(fileName + QLatin1String(voice_notes::kSummarySuffix));
  try {
    device_tree::writeWhole(transcriptPath, transcript.toUtf8());
    device_tree::writeWhole(summaryPath, summary.toUtf8());
  } catch (...) {
    // Both or neither: a lone transcript would never be sent.
    if (QFileInfo(transcriptPath).isFile()) QFile::remove(transcriptPath);
    throw;
  }
  return {transcriptPath, summaryPath};
}

void AudioProcessingManager::resumeNotes(DriveProvider& drive) {
  QString folder;
  try {
    folder = voice_notes::currentFolder();
  } catch (const std::exception& e) {
    log(QStringLiteral("Voice notes not resumed: ") + describeFailure(e));
    return;
  }
  // Once a session: a main view made again does not send them twice.
  if (resumedIn_ == session_) return;
  resumedIn_ = session_;
  const QDir dir(folder);
  const QStringList names = dir.entryList(QDir::Files, QDir::Name);
  int kept = 0;
  for (const QString& name : names) {
    if (isNoteCompanion(name)) continue;
    const QString recording = dir.filePath(name);
    if (!QFileInfo::exists(voice_notes::notePathOf(recording))) ++kept;
  }
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(voice_notes::kNoteSuffix))) continue;
    const QString recording = dir.filePath(name.chopped(int(qstrlen(voice_notes::kNoteSuffix))));
    const std::optional<voice_notes::NoteFile> file = voice_notes::readNote(recording);
    if (!file) {
      log(QStringLiteral("Voice note file unreadable, kept: ") + dir.filePath(name));
      continue;
    }
    std::shared_ptr<VoiceNote> note = VoiceNote::hold(recording, *file);
    if (!note) continue;  // another window is sending it
    const bool transcript =
        QFileInfo::exists(recording + QLatin1String(voice_notes::kTranscriptSuffix));
    const bool summary = QFileInfo::exists(recording + QLatin1String(voice_notes::kSummarySuffix));
    const bool audio = QFileInfo::exists(recording);
    Plan plan;
    plan.runAi = audio && !(transcript && summary);
    if (!audio && !transcript && !summary) {
      QFile::remove(voice_notes::notePathOf(recording));  // nothing left to send
      note->release();
      continue;
    }
    log(QStringLiteral("Voice note sent again: ") + recording);
    notes_.push_back(note);
    const QString fileName = note->fileName();
    _startJob(std::move(note), fileName, drive, plan);
  }
  if (kept > 0)
    emit notice(
        QStringLiteral("%1 voice %2 never completed %3 kept in %4")
            .arg(kept)
            .arg(kept == 1 ? QStringLiteral("note that was") : QStringLiteral("notes that were"))
            .arg(kept == 1 ? QStringLiteral("is") : QStringLiteral("are"))
            .arg(QDir::toNativeSeparators(folder)));
}

void AudioProcessingManager::endSession() {
  ++session_;
  for (const std::shared_ptr<VoiceNote>& note : notes_) note->release();
  notes_.clear();
  jobs_.clear();
  // The service's requests end with it (its jobs see the new session and
  // stop); the next session gets a fresh one.
  delete ai_;
  ai_ = new AudioAIService(this);
  log(QStringLiteral("Audio jobs of the ended session stopped"));
  emit changed();
}

bool AudioProcessingManager::hasUnstoredNotes() const {
  for (const std::shared_ptr<VoiceNote>& note : notes_)
    if (note->isUnstored()) return true;
  return false;
}

std::optional<QString> AudioProcessingManager::transcriptFailure(const QString& drivePath) const {
  const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(drivePath));
  for (const AudioProcessingJob& job : jobs_) {
    if (job.status != AudioProcessingStatus::failed || !job.error) continue;
    if (drivePathOf(job.folderId, job.fileName) == wanted) return job.error;
  }
  return std::nullopt;
}

void AudioProcessingManager::forgetSettledNotes() {
  const auto before = notes_.size();
  std::erase_if(notes_, [](const std::shared_ptr<VoiceNote>& note) { return !note->isUnstored(); });
  if (notes_.size() != before) emit changed();
}

void AudioProcessingManager::_updateJob(const QString& id, AudioProcessingStatus status,
                                        double progress, std::optional<QString> error) {
  static const char* const names[] = {"queued",      "uploadingAudio",     "transcribing",
                                      "summarizing", "uploadingArtifacts", "completed",
                                      "failed"};
  for (AudioProcessingJob& job : jobs_) {
    if (job.id != id) continue;
    job.status = status;
    job.progress = progress;
    if (error) job.error = error;
    // No screen lists the jobs: the developer log follows them.
    log(QStringLiteral("Audio job %1 (%2): %3 %4%")
            .arg(job.id, job.fileName, QLatin1String(names[int(status)]))
            .arg(qRound(progress * 100)));
  }
  emit changed();
}

double AudioProcessingManager::progressOf(const QString& id) const {
  for (const AudioProcessingJob& job : jobs_)
    if (job.id == id) return job.progress;
  return 0.0;
}

}  // namespace vexo
