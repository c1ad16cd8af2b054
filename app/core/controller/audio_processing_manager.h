#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexo {

class AudioAIService;
class DriveProvider;
class VoiceNote;

enum class AudioProcessingStatus {
  queued,
  uploadingAudio,
  transcribing,
  summarizing,
  uploadingArtifacts,
  completed,
  failed,
};

// One recording on its way through upload, transcription and summary.
struct AudioProcessingJob {
  QString id;
  QString folderId;
  QString localPath;
  QString fileName;
  AudioProcessingStatus status = AudioProcessingStatus::queued;
  double progress = 0.0;
  std::optional<QString> error;
  // What `error` means, in words for the doctor (the preview shows it).
  QString errorForUser;
};

// The app-wide store of the audio jobs: each finished recording is queued for
// upload into its folder, transcribed and summarised, and its transcript and
// summary are stored beside it. Jobs run in the background, newest first; a
// completed job leaves the list 5 s later, a failed one stays with its error
// for the session (the file preview shows it in place of the transcript).
//
// The recording and its companions wait in the doctor's voice-notes folder
// (voice_note_files.h) until the upload queue has stored them; a file whose
// upload failed stays there, the user is told (once a note), and it is sent
// again when the doctor's main view opens next (`resumeNotes`), which tells
// the user once such a note is all stored. A note read back is sent only to
// a folder of the signed-in doctor's own, and never through a link; any
// other is kept and the user is told where. Jobs belong to the session
// that started them: `endSession` stops them (their requests cancelled,
// nothing more queued) and leaves their files for the next start.
class AudioProcessingManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDismissDelayMs = 5000;

  // What a notice tells: a note is kept on this computer (it could not be
  // sent now, or cannot be sent at all), a kept note has been sent, or a new
  // note's recording is stored in its folder.
  enum class Notice { kept, sent, saved };
  Q_ENUM(Notice)

  // When a note that could not be sent goes again, as every text says it.
  static QString whenSentAgain();

  // Microseconds since the epoch.
  using Clock = std::function<qint64()>;
  // Runs `action` once after `ms` (unless the store is gone by then).
  using Scheduler = std::function<void(int ms, std::function<void()> action)>;

  explicit AudioProcessingManager(QObject* parent = nullptr);
  ~AudioProcessingManager() override;

  // Creates the job and starts it. The job first makes the recording
  // durable and writes its note file (on a worker): nothing of the note
  // goes out before a restart could find it. Only then is the recording
  // queued and transcribed, and only while it is the file that was
  // recorded, of one name. Throws (and starts nothing) when another window
  // holds the recording.
  void startProcessing(const QString& fileName, const QString& localPath, DriveProvider& drive,
                       const QString& folderId);
  void dismissJob(const QString& id);

  // Sends again what an earlier session left in the signed-in doctor's
  // voice-notes folder: each note's unstored files (the whole pipeline when
  // its transcript was never written). Notes another window holds are left
  // to it; recordings that never became a note (closed before "Complete")
  // are kept, and `notice` says where. Notes of the desktop sync folder
  // wait while none is chosen, and go once one is.
  void resumeNotes(DriveProvider& drive);
  // The session ended: its jobs stop and leave the list; their files stay.
  void endSession();
  // Whether a note of this session has files that are not stored yet.
  bool hasUnstoredNotes() const;
  // Why the transcript of the recording at `drivePath` (its folder, "/" and
  // its name) failed in this session, in words for the doctor; none when it
  // did not.
  std::optional<QString> transcriptFailure(const QString& drivePath) const;
  // Whether the transcript or summary of the recording at `drivePath` is
  // still on its way: a job for it runs, or what it wrote is not stored yet.
  bool isGenerating(const QString& drivePath) const;

  const QList<AudioProcessingJob>& jobs() const { return jobs_; }
  AudioAIService& ai() const { return *ai_; }

  // Tests: the clock of the job ids and the timer of the dismissal.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
  // Tests: runs on the thread that makes the summary's text into its file's
  // bytes, as it does so.
  static void setSummaryEncodingProbe(std::function<void()> probe);

 signals:
  void changed();
  // Something the user must hear of: a note kept (its upload failed, or it
  // cannot be sent), a kept note sent after all, a new recording stored.
  // Plain words; the details are in the developer log. `key` names what the
  // notice is about (one note, or one kind of kept notes): a later notice
  // of the same key tells what holds now in its place.
  void notice(AudioProcessingManager::Notice kind, const QString& text,
              const QString& key = QString());
  // What the notice of `key` said is no longer true.
  void noticeWithdrawn(const QString& key);
  // A file of a note was stored in the drive folder `folder` (a full path
  // on this computer, or a drive path).
  void filesStored(const QString& folder);

 private:
  struct Plan {
    bool uploadRecording = true;
    bool runAi = true;   // false: the transcript and summary are already written
    bool fresh = false;  // a new recording: its note file is written first
  };
  QString _startJob(std::shared_ptr<VoiceNote> note, const QString& fileName, DriveProvider& drive,
                    Plan plan);
  QCoro::Task<void> _processJob(AudioProcessingJob job, QPointer<DriveProvider> drive,
                                std::shared_ptr<VoiceNote> note, Plan plan);
  // Queues one of the note's files under `name`; `recording` tells which
  // rule removes it.
  void _enqueue(DriveProvider& drive, const std::shared_ptr<VoiceNote>& note, const QString& name,
                const QString& path, bool recording);
  // Writes the transcript's and the summary's files beside the recording,
  // on a worker; their paths.
  static QCoro::Task<QStringList> _writeArtifacts(QString folder, QString fileName,
                                                  QByteArray transcript, QString summary);
  void _tellKept(VoiceNote& note, const QString& file, const QString& why);
  // Sends again the notes of the doctor's notes folder `folder` (only those
  // of the desktop sync folder when asked).
  void _resume(const QString& folder, DriveProvider& drive, bool syncFolderNotesOnly);
  // The drive changed: notes that wait for the desktop sync folder go once
  // it is chosen again.
  void _syncFolderMayBeBack();
  void _updateJob(const QString& id, AudioProcessingStatus status, double progress,
                  std::optional<QString> error = std::nullopt);
  double progressOf(const QString& id) const;
  void forgetSettledNotes();
  // Holds `note` until it settles or the session ends.
  void _keep(const std::shared_ptr<VoiceNote>& note);

  QList<AudioProcessingJob> jobs_;
  std::vector<std::shared_ptr<VoiceNote>> notes_;  // this session's
  AudioAIService* ai_ = nullptr;
  Clock clock_;
  Scheduler scheduler_;
  qint64 lastId_ = 0;
  quint64 session_ = 0;
  std::optional<quint64> resumedIn_;
  QPointer<DriveProvider> waitingDrive_;  // while notes wait for the sync folder
};

}  // namespace vexo
