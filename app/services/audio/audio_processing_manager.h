#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace vexo {

class AudioAIService;
class DriveProvider;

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
};

// The app-wide store of the audio jobs: each finished recording is queued for
// upload into its folder, transcribed and summarised, and its transcript and
// summary are stored beside it. Jobs run in the background, newest first; a
// completed job leaves the list 5 s later, a failed one stays with its error.
// Files of the app's audio temporary folder leave it once the upload queue
// has stored them.
class AudioProcessingManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDismissDelayMs = 5000;

  // Microseconds since the epoch.
  using Clock = std::function<qint64()>;
  // Runs `action` once after `ms` (unless the store is gone by then).
  using Scheduler = std::function<void(int ms, std::function<void()> action)>;

  explicit AudioProcessingManager(QObject* parent = nullptr);
  ~AudioProcessingManager() override;

  // Creates the job and starts it; returns once the recording is queued and
  // the transcription has started.
  void startProcessing(const QString& fileName, const QString& localPath, DriveProvider& drive,
                       const QString& folderId);
  void dismissJob(const QString& id);

  const QList<AudioProcessingJob>& jobs() const { return jobs_; }
  AudioAIService& ai() const { return *ai_; }

  // Tests: the clock of the job ids and the timer of the dismissal.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

 signals:
  void changed();

 private:
  QCoro::Task<void> _processJob(AudioProcessingJob job, QPointer<DriveProvider> drive);
  // The transcript's and the summary's files in the audio temporary folder.
  std::pair<QString, QString> _writeArtifacts(const QString& fileName, const QString& transcript,
                                              const QString& summary);
  void _updateJob(const QString& id, AudioProcessingStatus status, double progress,
                  std::optional<QString> error = std::nullopt);
  double progressOf(const QString& id) const;

  QList<AudioProcessingJob> jobs_;
  AudioAIService* ai_ = nullptr;
  Clock clock_;
  Scheduler scheduler_;
  qint64 lastId_ = 0;
};

}  // namespace vexo
