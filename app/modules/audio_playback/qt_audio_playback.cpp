// The audio player's Qt Multimedia half (services/media/audio_playback.h):
// a library of its own, loaded at the player's first load, so that the app
// library links no Qt Multimedia (nor the sound server's client and the codec
// libraries that come with it).
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <utility>

#include "services/media/audio_playback.h"

#if defined(_WIN32)
// Marks the module's entry point for export: dllexport on Windows, default visibility elsewhere,
// so the symbol stays reachable even when the library is built with hidden visibility.
#define VEXO_MODULE_EXPORT __declspec(dllexport)
#else
#define VEXO_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace vexo::audio_playback {
namespace {

// Maps Qt's media status onto the player's own Status; any unlisted status, such as LoadingMedia,
// StalledMedia or NoMedia, becomes Status::other.
Status statusOf(QMediaPlayer::MediaStatus status) {
  switch (status) {
    case QMediaPlayer::LoadedMedia:
      return Status::loaded;
    case QMediaPlayer::BufferedMedia:
      return Status::buffered;
    case QMediaPlayer::InvalidMedia:
      return Status::invalid;
    case QMediaPlayer::EndOfMedia:
      return Status::ended;
    default:
      return Status::other;
  }
}

// Implements Playback by forwarding each call to one QMediaPlayer and relaying that player's
// signals to the Events callbacks.
class QtPlayback final : public QObject, public Playback {
 public:
  // Player and output are parented to owner, not to this object, so they are freed here
  // explicitly; each connection has this as context so relays stop once it goes, and each checks
  // its callback is set.
  QtPlayback(QObject* owner, Events events)
      : events_(std::move(events)),
        media_(new QMediaPlayer(owner)),
        output_(new QAudioOutput(owner)) {
    media_->setAudioOutput(output_);
    connect(media_, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
              if (events_.statusChanged) events_.statusChanged(statusOf(status));
            });
    connect(media_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
              if (events_.errorOccurred) events_.errorOccurred(text);
            });
    connect(media_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
      if (events_.durationChanged) events_.durationChanged(ms);
    });
    connect(media_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
      if (events_.positionChanged) events_.positionChanged(ms);
    });
    connect(media_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
              if (events_.playingChanged)
                events_.playingChanged(state == QMediaPlayer::PlayingState);
            });
  }

  // A null media_ means discard() already handed both objects to the event loop, so nothing is
  // left to free here.
  ~QtPlayback() override {
    if (!media_) return;
    // Disconnecting first keeps stop() from sending status or state changes to the callbacks while
    // this object is being destroyed.
    QObject::disconnect(media_, nullptr, this, nullptr);
    media_->stop();
    // The media player goes before the output it plays to.
    delete media_;
    delete output_;
  }

  qint64 duration() const override { return media_->duration(); }
  qint64 position() const override { return media_->position(); }
  bool hasAudio() const override { return media_->hasAudio(); }
  QString errorString() const override { return media_->errorString(); }
  bool isPlaying() const override { return media_->playbackState() == QMediaPlayer::PlayingState; }
  QUrl source() const override { return media_->source(); }
  void setSource(const QUrl& source) override { media_->setSource(source); }
  void play() override { media_->play(); }
  void pause() override { media_->pause(); }
  void stop() override { media_->stop(); }
  void setPosition(qint64 ms) override { media_->setPosition(ms); }

  void discard() override {
    // (Called from inside one of the media player's signals: everything
    // goes from the event loop.)
    QObject::disconnect(media_, nullptr, this, nullptr);
    media_->deleteLater();
    output_->deleteLater();
    // Nulling the pointers makes the destructor, run later by deleteLater(), take its early return
    // instead of deleting the objects a second time.
    media_ = nullptr;
    output_ = nullptr;
    deleteLater();
  }

 private:
  Events events_;
  QMediaPlayer* media_;
  QAudioOutput* output_;
};

// The caller gets the only pointer to the new object.
Playback* make(QObject* owner, Events events) { return new QtPlayback(owner, std::move(events)); }

// True when Qt reports a default audio output; a null QAudioDevice means none is present.
bool hasOutputDevice() { return !QMediaDevices::defaultAudioOutput().isNull(); }

// Static table returned by vexo_audio_playback_module: the module's kVersion with its two entry
// points.
const Module kModule{kVersion, &make, &hasOutputDevice};

}  // namespace
}  // namespace vexo::audio_playback

// extern "C" keeps the name unmangled so it can be looked up in the loaded library; the returned
// address is that of a static object, valid while the library stays loaded.
extern "C" VEXO_MODULE_EXPORT const vexo::audio_playback::Module* vexo_audio_playback_module() {
  return &vexo::audio_playback::kModule;
}
