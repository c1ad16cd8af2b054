#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vexo {

// Plays one local audio file (m4a/AAC, mp3, wav, aac) with the system's
// audio output, on the media back end that media_backend chose. Making a
// player touches no back end: the media player behind it is made at the
// first load (Qt Multimedia itself is loaded then, with the module that
// holds it: audio_playback.h), and a system without any back end, or
// without the module, fails that load; a load that
// fails lets it go again, so nothing of the back end stays behind a file
// that cannot be played (the next load makes a new one). Times are
// in milliseconds. On a machine without an audio output device the player
// still plays in silence: its position runs on a clock and stops at the
// end, so a screen built on it behaves the same.
class AudioPlayer : public QObject {
  Q_OBJECT
 public:
  explicit AudioPlayer(QObject* parent = nullptr);
  // Destroying the player stops playback and ends a load that still waits
  // (it throws "The audio player was closed").
  ~AudioPlayer() override;

  // Loads the file; ends when the media is ready to play, or throws
  // vexo::Exception with the player's reason when it cannot be loaded (a
  // file without an audio stream: "The file holds no audio"; no media back
  // end: "No media player is installed on this system"). A second load ends
  // the first one ("Loading was replaced by another file").
  QCoro::Task<void> load(QString path);
  // 0 while unknown; the back end's, else what the file's headers say
  // (either may be an estimate), never less than a position played; once
  // playback has reached the end, where it ended.
  qint64 duration() const;
  qint64 position() const;
  bool isPlaying() const;
  void play();
  void pause();
  // Clamped to 0 .. duration (when known).
  void seek(qint64 positionMs);

 signals:
  // Only known durations are told; a longer one before a position past it.
  void durationChanged(qint64 durationMs);
  void positionChanged(qint64 positionMs);
  void playingChanged(bool playing);

 private:
  void reportPlaying(bool playing);
  // Makes the media player when a back end exists; false when none does.
  bool makeMediaPlayer();
  // Lets the media player and its output go after a failed load.
  void releaseMediaPlayer();

  class Private;
  Private* d_;
};

}  // namespace vexo
