#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace vexo {

// One recording on its way through upload, transcription and summary.
struct AudioJob {
  QString fileName;
  QString localPath;
  QString targetFolder;
  QString status;
};

// The app-wide store of the audio jobs; starts with none.
class AudioProcessingManager : public QObject {
  Q_OBJECT
 public:
  AudioProcessingManager() = default;
  const QList<AudioJob>& jobs() const { return jobs_; }

 signals:
  void changed();

 private:
  QList<AudioJob> jobs_;
};

}  // namespace vexo
