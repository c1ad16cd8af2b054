/*
 * Runs each recording through upload, transcription, summary and upload of the two text results,
 * keeping each run as a job in jobs_ and emitting changed() as it moves. startProcessing adds the
 * job and starts _processJob without waiting for it. The coroutine reports its steps through
 * _updateJob and, on success, schedules dismissJob after a delay. Temporary files are removed only
 * from the app's audio temp folder, and the recording only once both its upload and the
 * transcription are done with it.
 */
#include "services/audio/audio_processing_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <memory>

#include "controller/drive_provider.h"
#include "services/audio/audio_ai_service.h"
#include "services/audio/audio_temp_files.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {
namespace {

// Only files of the app's own temporary folder are ever removed.
bool isAudioTempFile(const QString& path) {
  // Both sides are resolved to canonical paths, so symbolic links and ".." make no difference. A
  // file in a subfolder of the temp folder does not match. If the temp folder does not exist, its
  // canonical path is empty and nothing is removed.
  const QString dir = QFileInfo(audioTempDirectory()).canonicalFilePath();
  const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  return !dir.isEmpty() && parent == dir;
}

void removeAudioTempFile(const QString& path) {
  if (isAudioTempFile(path)) QFile::remove(path);
}

// The recording is removed once it is stored and the pipeline no longer
// reads it, whichever comes last.
struct RecordingUse {
  QString path;
  bool stored = false;
  bool read = false;
  // Shared between the upload callback and the coroutine; whichever sets its flag last triggers
  // the removal. An upload that reports false leaves the recording on disk.
  void settle() {
    if (stored && read) removeAudioTempFile(path);
  }
};

void writeText(const QString& path, const QString& text) {
  // QSaveFile writes beside the target and replaces it only on commit. A short write or a failed
  // commit throws and leaves no half-written file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

AudioProcessingManager::AudioProcessingManager(QObject* parent)
    : QObject(parent),
      ai_(new AudioAIService(this)),
      clock_([] { return QDateTime::currentMSecsSinceEpoch() * 1000; }),
      scheduler_([this](int ms, std::function<void()> action) {
        // With this as the timer's context, a pending action is dropped if the manager is
        // destroyed first.
        QTimer::singleShot(ms, this, std::move(action));
      }) {}

AudioProcessingManager::~AudioProcessingManager() = default;

void AudioProcessingManager::startProcessing(const QString& fileName, const QString& localPath,
                                             DriveProvider& drive, const QString& folderId) {
  // Two recordings finished within one clock tick still get ids of their own.
  const qint64 micros = std::max(clock_(), lastId_ + 1);
  lastId_ = micros;
  AudioProcessingJob job;
  job.id = QString::number(micros);
  job.folderId = folderId;
  job.localPath = localPath;
  job.fileName = fileName;
  jobs_.prepend(job);
  emit changed();
  // Not awaited: the coroutine runs until its first suspension and then continues on its own.
  _processJob(job, &drive);  // runs on by itself
}

void AudioProcessingManager::dismissJob(const QString& id) {
  const auto removed = jobs_.removeIf([&](const AudioProcessingJob& job) { return job.id == id; });
  if (removed > 0) emit changed();
}

QCoro::Task<void> AudioProcessingManager::_processJob(AudioProcessingJob job,
                                                      QPointer<DriveProvider> drive) {
  QPointer<AudioProcessingManager> self(this);
  auto recording = std::make_shared<RecordingUse>();
  recording->path = job.localPath;
  try {
    _updateJob(job.id, AudioProcessingStatus::uploadingAudio, 0.10);
    if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    // The recording and its companions go to the storage of the job's start,
    // whatever the switch says meanwhile.
    const StorageBackend backend = drive->backend();
    drive->enqueueLocalFileForUpload(
        job.folderId, job.fileName, job.localPath,
        [recording](bool stored) {
          recording->stored = stored;
          recording->settle();
        },
        backend);
    _updateJob(job.id, AudioProcessingStatus::transcribing, 0.35);
    // A transcription failure is held rather than thrown at once. This lets the recording be
    // marked read, and so removed, before the failure reaches the catch below.
    std::exception_ptr failure;
    QString transcript;
    try {
      transcript = co_await ai_->transcribeAudio(job.localPath);
    } catch (...) {
      failure = std::current_exception();
    }
    recording->read = true;
    recording->settle();
    // From here on the manager may be gone; in that case the coroutine stops without touching
    // jobs_ or ai_.
    if (!self) co_return;
    if (failure) std::rethrow_exception(failure);

    _updateJob(job.id, AudioProcessingStatus::summarizing, 0.65);
    const QString summary = co_await ai_->summarizeTranscript(transcript);
    if (!self) co_return;

    _updateJob(job.id, AudioProcessingStatus::uploadingArtifacts, 0.85);
    const auto [transcriptPath, summaryPath] = _writeArtifacts(job.fileName, transcript, summary);
    if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    for (const QString& path : {transcriptPath, summaryPath}) {
      drive->enqueueLocalFileForUpload(
          job.folderId, QFileInfo(path).fileName(), path,
          [path](bool stored) {
            if (stored) removeAudioTempFile(path);
          },
          backend);
    }
    _updateJob(job.id, AudioProcessingStatus::completed, 1.0);
    const QString id = job.id;
    scheduler_(kDismissDelayMs, [self, id] {
      if (self) self->dismissJob(id);
    });
  } catch (const std::exception& e) {
    if (!self) co_return;
    const QString error = describeFailure(e);
    log(QStringLiteral("Audio processing failed: ") + error);
    // Keeps the progress the job had reached, e.g. 0.35 when transcription failed. An id no longer
    // in jobs_ yields 0.0, and _updateJob then finds nothing to change.
    _updateJob(job.id, AudioProcessingStatus::failed, progressOf(job.id), error);
  }
}

std::pair<QString, QString> AudioProcessingManager::_writeArtifacts(const QString& fileName,
                                                                    const QString& transcript,
                                                                    const QString& summary) {
  // Rejects names that could lead outside the temp folder. "visit.m4a" gives
  // visit.m4a.transcript.txt and visit.m4a.summary.md in that folder.
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
      fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..") ||
      fileName == QLatin1String("."))
    throw Exception(QStringLiteral("Not a file name: \"%1\"").arg(fileName));
  const QDir dir(audioTempDirectory());
  const QString transcriptPath = dir.filePath(fileName + QStringLiteral(".transcript.txt"));
  const QString summaryPath = dir.filePath(fileName + QStringLiteral(".summary.md"));
  writeText(transcriptPath, transcript);
  writeText(summaryPath, summary);
  return {transcriptPath, summaryPath};
}

void AudioProcessingManager::_updateJob(const QString& id, AudioProcessingStatus status,
                                        double progress, std::optional<QString> error) {
  // Indexed by the status's integer value to name it in the log; a progress of 0.35 prints as 35%.
  static const char* const names[] = {"queued",     "uploadingAudio",     "transcribing",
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
  // Emitted even when no job matched, such as after the job was dismissed.
  emit changed();
}

double AudioProcessingManager::progressOf(const QString& id) const {
  for (const AudioProcessingJob& job : jobs_)
    if (job.id == id) return job.progress;
  return 0.0;
}

}  // namespace vexo
