#include "controller/audio_processing_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <mutex>

#include "controller/drive_provider.h"
#include "services/audio/audio_ai_service.h"
#include "services/audio/voice_note.h"
#include "services/audio/voice_note_files.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/files/file_tree.h"
#include "utils/log.h"
#include "utils/on_worker.h"
#include "utils/shared_preferences.h"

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

// The desktop sync folder the doctor chose (empty: none).
QString syncFolder() {
  return SharedPreferences::instance()
      .getString(QString::fromLatin1(prefs::kCloudSyncPath))
      .value_or(QString());
}

// How a doctor knows the note: by the folder it belongs in.
QString placeOf(const VoiceNote& note) {
  const QString folder = QDir::fromNativeSeparators(note.folder());
  const QString name = folder.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
  return name.isEmpty() ? QStringLiteral("this record")
                        : QLatin1Char('"') + name + QLatin1Char('"');
}

QString count(int n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// The key of the notices of one note.
QString noticeKey(const VoiceNote& note) {
  return QStringLiteral("voice-note:") + note.recordingPath();
}
const QString kRefusedKey = QStringLiteral("voice-notes:refused");
const QString kUnfinishedKey = QStringLiteral("voice-notes:unfinished");
const QString kWaitingKey = QStringLiteral("voice-notes:waiting");

std::mutex& probeMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void()>& summaryEncodingProbe() {
  static std::function<void()> probe;
  return probe;
}

// The full path on this computer of the drive folder `folder` of a note on
// the device (empty when it has none).
QString deviceFolderOf(const QString& folder, const QString& deviceRoot) {
  if (drive_path::isAbsolute(folder)) return folder;
  if (deviceRoot.isEmpty()) return QString();
  return deviceRoot + QLatin1Char('/') + folder;
}

// What may not go out of a note, judged on a worker: why, or empty.
struct Refusal {
  QString why;                                             // for the log
  QString forUser;                                         // for the doctor
  std::optional<voice_notes::RecordingIdentity> identity;  // of the recording, when judged
};

Refusal judge(const QString& recording, const voice_notes::NoteFile& note, const QString& folder,
              const QString& sync, const QString& deviceRoot, bool sendsRecording) {
  Refusal out;
  const bool device = note.backend == StorageBackend::device;
  const QString target = device ? deviceFolderOf(folder, deviceRoot) : QString();
  bool throughLink = false;
  if (device && !sync.isEmpty() && !target.isEmpty() &&
      voice_notes::foldersBelow(sync, target, &throughLink) && throughLink) {
    out.why = QStringLiteral(
                  "its folder is reached through a link inside the desktop sync "
                  "folder: ") +
              target;
    out.forUser = QStringLiteral(
        "its folder is a link inside your desktop sync folder, and "
        "Vexo stores nothing through a link");
    return out;
  }
  if (!sendsRecording) return out;
  const QString storedCopy =
      target.isEmpty() ? QString() : target + QLatin1Char('/') + QFileInfo(recording).fileName();
  out.identity = voice_notes::ownRecording(recording, note, storedCopy);
  if (!out.identity) {
    out.why = QStringLiteral(
                  "the recording is not the file that was recorded, or it has "
                  "another name: ") +
              recording;
    out.forUser = QStringLiteral(
        "its recording is not the file Vexo recorded (the file has "
        "another name on this computer, or another file took its "
        "place)");
  }
  return out;
}

}  // namespace

QString AudioProcessingManager::whenSentAgain() {
  return QStringLiteral("the next time you open Vexo or sign in");
}

void AudioProcessingManager::setSummaryEncodingProbe(std::function<void()> probe) {
  const std::lock_guard lock(probeMutex());
  summaryEncodingProbe() = std::move(probe);
}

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
  // The recording and its companions go to the storage of the job's start,
  // whatever the switch says meanwhile; a folder of the sync folder is
  // noted relative to it.
  const voice_notes::NoteFile file = voice_notes::noteFor(folderId, drive.backend(), syncFolder());
  std::shared_ptr<VoiceNote> note = VoiceNote::hold(localPath, file, folderId);
  if (!note) throw Exception(QStringLiteral("The voice note is in use by another window"));
  _keep(note);
  Plan plan;
  plan.fresh = true;  // the job writes its note file first
  _startJob(std::move(note), fileName, drive, plan);
}

QString AudioProcessingManager::_startJob(std::shared_ptr<VoiceNote> note, const QString& fileName,
                                          DriveProvider& drive, Plan plan) {
  // Two recordings finished within one clock tick still get ids of their own.
  const qint64 micros = std::max(clock_(), lastId_ + 1);
  lastId_ = micros;
  AudioProcessingJob job;
  job.id = QString::number(micros);
  job.folderId = note->folder();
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
  // Only the note's own files go out: a link put in a file's place is
  // never read.
  if (!voice_notes::isPlainFile(path)) {
    log(lcAudio(), QStringLiteral("Voice note %1: %2 not sent, it is a link or no file: %3")
                       .arg(note->fileName(), name, path));
    return;
  }
  // A transcript or summary with a second name (a file of the user's given
  // the note's name) is nobody's note: never sent. The recording was judged
  // before the job sent anything.
  if (!recording) {
    const QString target = note->backend() == StorageBackend::device
                               ? deviceFolderOf(note->folder(), drive.deviceRootPath())
                               : QString();
    if (!voice_notes::ownRecording(
            path, voice_notes::NoteFile{},
            target.isEmpty() ? QString() : target + QLatin1Char('/') + name)) {
      log(lcAudio(), QStringLiteral("Voice note %1: %2 not sent, it has another name: %3")
                         .arg(note->fileName(), name, path));
      return;
    }
  }
  QPointer<AudioProcessingManager> self(this);
  const quint64 session = session_;
  drive.enqueueLocalFileForUpload(
      note->folder(), name, path,
      [self, session, note, path, name, recording](bool stored, const QString& error) {
        // Dropped with its session: the file waits for the next start.
        if (note->isReleased()) return;
        if (stored) {
          if (recording)
            note->recordingStored();
          else
            note->artifactStored(path);
          if (self) emit self->filesStored(note->folder());
          // A new recording is in its folder: now the doctor hears it is saved.
          if (recording && !note->wasResumed() && self && self->session_ == session)
            emit self->notice(Notice::saved,
                              QStringLiteral("Audio saved. Transcription and summary are "
                                             "processing in the background."),
                              noticeKey(*note));
        } else if (!error.isEmpty() && self && self->session_ == session) {
          self->_tellKept(*note, name, error);
        }
        if (self) self->forgetSettledNotes();
      },
      note->backend(), UploadSource::removedOnceStored);
}

void AudioProcessingManager::_tellKept(VoiceNote& note, const QString& file, const QString& why) {
  log(lcAudio(),
      QStringLiteral("Voice note %1: %2 not stored, kept in %3: %4")
          .arg(note.fileName(), file, QFileInfo(note.recordingPath()).absolutePath(), why));
  if (!note.tellKeptOnce()) return;
  emit notice(Notice::kept,
              QStringLiteral("The voice note for %1 could not be sent. It is kept on this computer "
                             "and will be sent %2.")
                  .arg(placeOf(note), whenSentAgain()),
              noticeKey(note));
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
    // A new note's file is written, whole and durable, before anything of
    // it goes out: a kill from here on leaves a note the next start sends.
    if (plan.fresh) {
      co_await note->saveNoteNow();
      if (!live()) co_return;
      if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    }
    // Only the note's own files go out, and never through a link in the
    // sync folder: judged on a worker before anything is sent.
    const bool sendsRecording =
        plan.runAi || (plan.uploadRecording && !note->note().recordingStored);
    std::function<Refusal()> judgeNote = [recording = job.localPath, file = note->note(),
                                          target = note->folder(), sync = syncFolder(),
                                          deviceRoot = drive->deviceRootPath(), sendsRecording] {
      return judge(recording, file, target, sync, deviceRoot, sendsRecording);
    };
    const Refusal refusal = co_await onWorker(std::move(judgeNote));
    if (!live()) co_return;
    if (!drive) throw Exception(QStringLiteral("The drive is gone"));
    if (!refusal.why.isEmpty()) {
      log(lcAudio(), QStringLiteral("Voice note %1 not sent, kept in %2: %3")
                         .arg(note->fileName(), folder, refusal.why));
      // Kept where it is; the next start judges it again.
      note->release();
      emit notice(Notice::kept,
                  QStringLiteral("The voice note for %1 was not sent: %2. It is kept in %3.")
                      .arg(placeOf(*note), refusal.forUser, QDir::toNativeSeparators(folder)),
                  noticeKey(*note));
      for (AudioProcessingJob& entry : jobs_)
        if (entry.id == job.id)
          entry.errorForUser = QStringLiteral("Not sent: ") + refusal.forUser + QLatin1Char('.');
      _updateJob(job.id, AudioProcessingStatus::failed, progressOf(job.id), refusal.why);
      if (self) forgetSettledNotes();
      co_return;
    }
    if (plan.uploadRecording && !note->note().recordingStored &&
        voice_notes::isPlainFile(job.localPath))
      _enqueue(*drive, note, job.fileName, job.localPath, true);

    QStringList artifacts;
    if (plan.runAi) {
      _updateJob(job.id, AudioProcessingStatus::transcribing, 0.35);
      // The transcript comes back with its summary request made: nothing of
      // its size is worked on here.
      AudioAIService::Transcript transcript =
          co_await ai_->transcribeForSummary(job.localPath, refusal.identity);
      if (!live()) co_return;
      _updateJob(job.id, AudioProcessingStatus::summarizing, 0.65);
      QString summary = co_await ai_->summarize(std::move(transcript.summaryRequest));
      if (!live()) co_return;
      _updateJob(job.id, AudioProcessingStatus::uploadingArtifacts, 0.85);
      // Tens of megabytes of summary are made into bytes on the worker that
      // writes them.
      artifacts = co_await _writeArtifacts(folder, job.fileName, std::move(transcript.text),
                                           std::move(summary));
      if (!live()) co_return;
    } else {
      _updateJob(job.id, AudioProcessingStatus::uploadingArtifacts, 0.85);
      for (const char* suffix : {voice_notes::kTranscriptSuffix, voice_notes::kSummarySuffix}) {
        const QString path = job.localPath + QLatin1String(suffix);
        if (voice_notes::isPlainFile(path)) artifacts << path;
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
    log(lcAudio(), QStringLiteral("Audio processing failed: ") + error);
    note->aiDone();
    for (AudioProcessingJob& entry : jobs_)
      if (entry.id == job.id) entry.errorForUser = audio_ai::failureForUser(e);
    _updateJob(job.id, AudioProcessingStatus::failed, progressOf(job.id), error);
  }
  if (self) forgetSettledNotes();
}

QCoro::Task<QStringList> AudioProcessingManager::_writeArtifacts(QString folder, QString fileName,
                                                                 QByteArray transcript,
                                                                 QString summary) {
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
      fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..") ||
      fileName == QLatin1String("."))
    throw Exception(QStringLiteral("Not a file name: \"%1\"").arg(fileName));
  const QDir dir(folder);
  const QString transcriptPath =
      dir.filePath(fileName + QLatin1String(voice_notes::kTranscriptSuffix));
  const QString summaryPath = dir.filePath(fileName + QLatin1String(voice_notes::kSummarySuffix));
  // A long transcript is megabytes, forced to the disk: not on the UI thread.
  std::function<void()> write = [transcriptPath, summaryPath, transcript = std::move(transcript),
                                 summary = std::move(summary)] {
    try {
      device_tree::writeWhole(transcriptPath, transcript);
      std::function<void()> probe;
      {
        const std::lock_guard lock(probeMutex());
        probe = summaryEncodingProbe();
      }
      if (probe) probe();
      device_tree::writeWhole(summaryPath, summary.toUtf8());
    } catch (...) {
      // Both or neither: a lone transcript would never be sent.
      if (voice_notes::isPlainFile(transcriptPath)) QFile::remove(transcriptPath);
      throw;
    }
  };
  co_await onWorker(std::move(write));
  co_return QStringList{transcriptPath, summaryPath};
}

namespace {

// The signed-in doctor's voice-notes folder, or none (logged) when it
// cannot be had.
std::optional<QString> notesFolderToResume() {
  try {
    return voice_notes::currentFolder();
  } catch (const std::exception& e) {
    log(lcAudio(), QStringLiteral("Voice notes not resumed: ") + describeFailure(e));
    return std::nullopt;
  }
}

}  // namespace

void AudioProcessingManager::resumeNotes(DriveProvider& drive) {
  const std::optional<QString> folder = notesFolderToResume();
  if (!folder) return;
  // Once a session: a main view made again does not send them twice.
  if (resumedIn_ == session_) return;
  resumedIn_ = session_;
  _resume(*folder, drive, false);
}

void AudioProcessingManager::_syncFolderMayBeBack() {
  const QString sync = syncFolder();
  if (!waitingDrive_ || sync.isEmpty() || !QFileInfo(sync).isDir()) return;
  DriveProvider& drive = *waitingDrive_;
  disconnect(&drive, &DriveProvider::changed, this, &AudioProcessingManager::_syncFolderMayBeBack);
  waitingDrive_.clear();
  // They no longer wait for the folder: they go now.
  emit noticeWithdrawn(kWaitingKey);
  const std::optional<QString> folder = notesFolderToResume();
  if (!folder) return;
  _resume(*folder, drive, true);
}

void AudioProcessingManager::_resume(const QString& folder, DriveProvider& drive,
                                     bool syncFolderNotesOnly) {
  // The notes folder holds the signed-in doctor's notes only: its name is
  // the doctor's id.
  const QString doctorId = QFileInfo(folder).fileName();
  const QString sync = syncFolder();
  const bool noSyncFolder = sync.isEmpty() || !QFileInfo(sync).isDir();
  const QDir dir(folder);
  // The files of the folder; a link is nobody's note: never opened, never
  // sent, never counted.
  QStringList names;
  const QFileInfoList entries = dir.entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (file_tree::isLink(entry))
      log(lcAudio(),
          QStringLiteral("Voice notes: a link is left alone, not followed: ") + entry.filePath());
    else if (entry.isFile())
      names << entry.fileName();
  }
  const QSet<QString> files(names.cbegin(), names.cend());
  const auto has = [&files](const QString& recording, const char* suffix) {
    return files.contains(recording + QLatin1String(suffix));
  };
  int unfinished = 0;
  for (const QString& name : names)
    if (!syncFolderNotesOnly && !isNoteCompanion(name) && !has(name, voice_notes::kNoteSuffix))
      ++unfinished;

  int refused = 0;
  int waiting = 0;
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(voice_notes::kNoteSuffix))) continue;
    const QString recordingName = name.chopped(int(qstrlen(voice_notes::kNoteSuffix)));
    const QString recording = dir.filePath(recordingName);
    const bool audio = files.contains(recordingName);
    const bool transcript = has(recordingName, voice_notes::kTranscriptSuffix);
    const bool summary = has(recordingName, voice_notes::kSummarySuffix);
    const std::optional<voice_notes::NoteFile> file = voice_notes::readNote(recording);
    if (syncFolderNotesOnly && !(file && file->inSyncFolder)) continue;
    if (!file) {
      log(lcAudio(), QStringLiteral("Voice note file unreadable, kept: ") + dir.filePath(name));
      ++refused;
      continue;
    }
    // A note of the desktop sync folder waits while no sync folder is
    // chosen (logging out forgets it).
    if (file->inSyncFolder && file->backend == StorageBackend::device && noSyncFolder &&
        (audio || transcript || summary)) {
      log(lcAudio(), QStringLiteral("Voice note waits for the desktop sync folder: ") + recording);
      ++waiting;
      continue;
    }
    std::optional<QString> target = voice_notes::acceptedFolder(*file, doctorId, sync);
    try {
      drive_path::checkedName(recordingName);
    } catch (const std::exception&) {
      target.reset();
    }
    if (!target && (audio || transcript || summary)) {
      log(lcAudio(),
          QStringLiteral("Voice note not sent, its folder \"%1\" is none of the doctor's: %2")
              .arg(file->folderId, recording));
      ++refused;
      continue;
    }
    std::shared_ptr<VoiceNote> note = VoiceNote::hold(recording, *file, target.value_or(QString()));
    if (!note) continue;  // another window is sending it
    if (!audio && !transcript && !summary) {
      QFile::remove(voice_notes::notePathOf(recording));  // nothing left to send
      note->release();
      continue;
    }
    Plan plan;
    plan.runAi = audio && !(transcript && summary);
    log(lcAudio(), QStringLiteral("Voice note sent again: ") + recording);
    note->markResumed();
    _keep(note);
    _startJob(std::move(note), recordingName, drive, plan);
  }
  const QString where = QDir::toNativeSeparators(folder);
  if (refused > 0)
    emit notice(
        Notice::kept,
        QStringLiteral("%1 could not be sent: the folder %2 meant for cannot be used. "
                       "%3 kept in %4.")
            .arg(count(refused, "voice note", "voice notes"),
                 refused == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
                 refused == 1 ? QStringLiteral("It is") : QStringLiteral("They are"), where),
        kRefusedKey);
  if (unfinished > 0)
    emit notice(Notice::kept,
                QStringLiteral("%1 never completed %2 kept in %3")
                    .arg(count(unfinished, "voice note that was", "voice notes that were"),
                         unfinished == 1 ? QStringLiteral("is") : QStringLiteral("are"), where),
                kUnfinishedKey);
  if (waiting > 0) {
    emit notice(Notice::kept,
                QStringLiteral("%1 for your desktop sync folder %2 kept on this computer. Choose "
                               "the folder again in Settings and %3 will be stored there.")
                    .arg(count(waiting, "voice note", "voice notes"),
                         waiting == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                         waiting == 1 ? QStringLiteral("it") : QStringLiteral("they")),
                kWaitingKey);
    // Stored as soon as the folder is chosen again.
    waitingDrive_ = &drive;
    connect(&drive, &DriveProvider::changed, this, &AudioProcessingManager::_syncFolderMayBeBack,
            Qt::UniqueConnection);
  }
}

void AudioProcessingManager::endSession() {
  ++session_;
  if (DriveProvider* drive = waitingDrive_.data())
    disconnect(drive, &DriveProvider::changed, this, &AudioProcessingManager::_syncFolderMayBeBack);
  waitingDrive_.clear();
  for (const std::shared_ptr<VoiceNote>& note : notes_) note->release();
  notes_.clear();
  jobs_.clear();
  // The service's requests end with it (its jobs see the new session and
  // stop); the next session gets a fresh one.
  delete ai_;
  ai_ = new AudioAIService(this);
  log(lcAudio(), QStringLiteral("Audio jobs of the ended session stopped"));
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
    if (drivePathOf(job.folderId, job.fileName) == wanted) return job.errorForUser;
  }
  return std::nullopt;
}

bool AudioProcessingManager::isGenerating(const QString& drivePath) const {
  const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(drivePath));
  for (const AudioProcessingJob& job : jobs_) {
    if (drivePathOf(job.folderId, job.fileName) != wanted) continue;
    if (job.status != AudioProcessingStatus::completed &&
        job.status != AudioProcessingStatus::failed)
      return true;
  }
  for (const std::shared_ptr<VoiceNote>& note : notes_)
    if (note->hasUnstoredArtifacts() && drivePathOf(note->folder(), note->fileName()) == wanted)
      return true;
  return false;
}

void AudioProcessingManager::_keep(const std::shared_ptr<VoiceNote>& note) {
  QPointer<AudioProcessingManager> self(this);
  note->setOnSettled([self] {
    if (self) self->forgetSettledNotes();
  });
  notes_.push_back(note);
}

void AudioProcessingManager::forgetSettledNotes() {
  // A note an earlier session kept is all stored now: the user hears of it.
  for (const std::shared_ptr<VoiceNote>& note : notes_) {
    if (!note->isSettled() || note->isReleased() || !note->wasResumed()) continue;
    log(lcAudio(), QStringLiteral("Voice note kept earlier is stored: ") + note->fileName());
    // In place of what was said of it while it was kept.
    emit notice(Notice::sent,
                QStringLiteral("The voice note for %1 that was kept on this computer "
                               "has been sent.")
                    .arg(placeOf(*note)),
                noticeKey(*note));
  }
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
    log(lcAudio(), QStringLiteral("Audio job %1 (%2): %3 %4%")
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
