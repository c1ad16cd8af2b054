#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// What the audio player asks of Qt Multimedia, and nothing more: one media
// player with its audio output. It lives in a module of its own (the
// audio_playback library beside the app, app/modules/audio_playback), loaded
// at the player's first load, so that neither Qt Multimedia nor the sound
// server's client and codec libraries it links are mapped before anything
// plays. Both sides are built together from this header.
namespace vexo::audio_playback {

// The media states the player tells apart.
enum class Status { other, loaded, buffered, invalid, ended };

// What the media player tells, on the thread that made it (the UI thread).
struct Events {
  std::function<void(Status)> statusChanged;
  std::function<void(const QString& text)> errorOccurred;
  std::function<void(qint64 ms)> durationChanged;
  std::function<void(qint64 ms)> positionChanged;
  std::function<void(bool playing)> playingChanged;
};

// One media player and the audio output it plays to.
class Playback {
 public:
  virtual ~Playback() = default;  // stops; tells nothing more
  virtual qint64 duration() const = 0;
  virtual qint64 position() const = 0;
  virtual bool hasAudio() const = 0;
  virtual QString errorString() const = 0;
  virtual bool isPlaying() const = 0;
  virtual QUrl source() const = 0;
  virtual void setSource(const QUrl& source) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setPosition(qint64 ms) = 0;
  // Tells nothing more and goes from the event loop, with the media player
  // and its output: for use inside its own events. The caller lets it go.
  virtual void discard() = 0;
};

// The module's one export.
struct Module {
  int version;
  // A new player whose media player and output are children of `owner`.
  Playback* (*make)(QObject* owner, Events events);
  // Whether the system has an audio output device now.
  bool (*hasOutputDevice)();
};

inline constexpr int kVersion = 1;
// The module's entry: `const Module* vexo_audio_playback_module()`.
inline constexpr char kEntry[] = "vexo_audio_playback_module";
using Entry = const Module* (*)();

}  // namespace vexo::audio_playback
