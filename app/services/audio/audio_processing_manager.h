#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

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
// summary are stored beside it. Jobs run in the background, newest first.
class AudioProcessingManager : public QObject {
  Q_OBJECT
 public:
  explicit AudioProcessingManager(QObject* parent = nullptr);
  ~AudioProcessingManager() override;

  // Creates the job and starts it; returns once the recording is queued.
  void startProcessing(const QString& fileName, const QString& localPath, DriveProvider& drive,
                       const QString& folderId);
  void dismissJob(const QString& id);

  const QList<AudioProcessingJob>& jobs() const { return jobs_; }

 signals:
  void changed();

 private:
  QList<AudioProcessingJob> jobs_;
  AudioAIService* ai_ = nullptr;
};

}  // namespace vexo
