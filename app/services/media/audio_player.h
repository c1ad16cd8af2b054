#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vexo {

// Plays one local audio file (m4a/AAC, mp3, wav, aac) with the system's
// audio output. Times are in milliseconds.
class AudioPlayer : public QObject {
  Q_OBJECT
 public:
  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  // Loads the file; ends when the media is ready to play, or throws
  // vexo::Exception with the player's reason when it cannot be loaded.
  QCoro::Task<void> load(QString path);
  // 0 while unknown.
  qint64 duration() const;
  qint64 position() const;
  bool isPlaying() const;
  void play();
  void pause();
  void seek(qint64 positionMs);

 signals:
  // Only known durations are told.
  void durationChanged(qint64 durationMs);
  void positionChanged(qint64 positionMs);
  void playingChanged(bool playing);

 private:
  class Private;
  Private* d_;
};

}  // namespace vexo
