#include "services/media/audio_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "utils/exception.h"

namespace vexo {

namespace audio_player_detail {

// One load() waiting for its outcome. The waiting task owns it; the player
// only points at it, so a task that is dropped takes it along, and a player
// that goes away first still ends it.
class LoadRun : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  QString error;  // empty: loaded

  // Records the outcome and wakes the task from the event loop (never from
  // inside the player's own calls or its destructor).
  void finish(const QString& why) {
    if (done) return;
    done = true;
    error = why;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
  }

 Q_SIGNALS:
  void ended();
};

}  // namespace audio_player_detail

using audio_player_detail::LoadRun;

// The player behind the facility, and a clock of its own for machines
// without sound.
//
// The FFmpeg media backend plays through an audio output device and takes
// its playback position from that device: where the system has none (a
// server, a virtual machine, a desktop with its sound service stopped),
// QMediaPlayer says "playing" but its position never moves (and Qt 6.4's
// renderer may go on to write into the sink that never opened). The screen
// must still work there, so when no output device exists at the moment
// playback starts, the media player is never asked to play and the player
// keeps time itself: the position runs on a monotonic clock from where it
// was, is told every tick, and playback ends at the media's duration,
// exactly as a silent playback would.
class AudioPlayer::Private {
 public:
  QMediaPlayer player;
  QAudioOutput output;
  QPointer<LoadRun> pendingLoad;
  // The last load succeeded: there is media to play.
  bool loaded = false;

  // The silent clock.
  bool silent = false;
  bool silentPlaying = false;
  qint64 silentBase = 0;  // the position when the clock last started
  QElapsedTimer clock;
  QTimer tick;

  bool reportedPlaying = false;

  static constexpr int kTickMs = 100;

  qint64 silentPosition() const {
    if (!silentPlaying) return silentBase;
    const qint64 at = silentBase + clock.elapsed();
    const qint64 length = player.duration();
    return length > 0 ? std::min(at, length) : at;
  }
  void endLoad(const QString& why) {
    if (LoadRun* run = pendingLoad.data()) {
      pendingLoad.clear();
      loaded = why.isEmpty();
      run->finish(why);
    }
  }
};

void AudioPlayer::preferFfmpegBackend() {
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent), d_(new Private) {
  d_->player.setAudioOutput(&d_->output);
  d_->tick.setInterval(Private::kTickMs);

  connect(&d_->player, &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (!d_->pendingLoad) return;
            switch (status) {
              case QMediaPlayer::LoadedMedia:
              case QMediaPlayer::BufferedMedia:
                if (!d_->player.hasAudio())
                  d_->endLoad(QStringLiteral("The file holds no audio"));
                else
                  d_->endLoad(QString());
                break;
              case QMediaPlayer::InvalidMedia: {
                const QString why = d_->player.errorString();
                d_->endLoad(why.isEmpty() ? QStringLiteral("The file cannot be played") : why);
                break;
              }
              default:
                break;
            }
          });
  connect(&d_->player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) {
            // The backend may still go on to "loaded" after an error; the
            // error is the outcome.
            d_->endLoad(text.isEmpty() ? QStringLiteral("The file cannot be played") : text);
          });
  connect(&d_->player, &QMediaPlayer::durationChanged, this, [this](qint64 length) {
    if (length > 0) Q_EMIT durationChanged(length);
  });
  connect(&d_->player, &QMediaPlayer::positionChanged, this, [this](qint64 at) {
    if (!d_->silent) Q_EMIT positionChanged(at);
  });
  connect(&d_->player, &QMediaPlayer::playbackStateChanged, this,
          [this](QMediaPlayer::PlaybackState) {
            if (!d_->silent)
              reportPlaying(d_->player.playbackState() == QMediaPlayer::PlayingState);
          });
  connect(&d_->tick, &QTimer::timeout, this, [this] {
    const qint64 at = d_->silentPosition();
    const qint64 length = d_->player.duration();
    if (length > 0 && at >= length) {
      d_->silentBase = length;
      d_->silentPlaying = false;
      d_->tick.stop();
      Q_EMIT positionChanged(length);
      reportPlaying(false);
      return;
    }
    Q_EMIT positionChanged(at);
  });
}

AudioPlayer::~AudioPlayer() {
  // Nothing more is told from here on; playback stops with the player.
  QObject::disconnect(&d_->player, nullptr, this, nullptr);
  d_->tick.stop();
  d_->player.stop();
  d_->endLoad(QStringLiteral("The audio player was closed"));
  delete d_;
}

void AudioPlayer::reportPlaying(bool playing) {
  if (playing == d_->reportedPlaying) return;
  d_->reportedPlaying = playing;
  Q_EMIT playingChanged(playing);
}

QCoro::Task<void> AudioPlayer::load(QString path) {
  auto run = std::make_shared<LoadRun>();
  // A load still waiting is over: its file is not the one that plays.
  d_->endLoad(QStringLiteral("Loading was replaced by another file"));
  d_->tick.stop();
  d_->silent = false;
  d_->silentPlaying = false;
  d_->silentBase = 0;
  d_->player.stop();
  d_->loaded = false;
  reportPlaying(false);
  d_->pendingLoad = run.get();
  const QUrl source = QUrl::fromLocalFile(path);
  // QMediaPlayer ignores the source it already has: a file loaded again
  // (a retry, or a file written anew) is let go first.
  if (d_->player.source() == source) d_->player.setSource(QUrl());
  d_->player.setSource(source);
  if (!run->done) co_await qCoro(run.get(), &LoadRun::ended);
  // (The player may be gone by now: only the run is read.)
  if (!run->error.isEmpty()) throw Exception(run->error);
}

qint64 AudioPlayer::duration() const { return std::max<qint64>(0, d_->player.duration()); }

qint64 AudioPlayer::position() const {
  return d_->silent ? d_->silentPosition() : d_->player.position();
}

bool AudioPlayer::isPlaying() const {
  return d_->silent ? d_->silentPlaying : d_->player.playbackState() == QMediaPlayer::PlayingState;
}

void AudioPlayer::play() {
  if (!d_->loaded || isPlaying()) return;
  const bool noSound = QMediaDevices::defaultAudioOutput().isNull();
  if (!noSound) {
    if (d_->silent) {
      // A device came back: the media player goes on from the clock's place.
      d_->player.setPosition(d_->silentBase);
      d_->silent = false;
    }
    d_->player.play();
    return;
  }
  if (!d_->silent) {
    // (The media player itself is left alone: asked to play or pause
    // without a device, Qt 6.4's FFmpeg renderer writes to an audio sink
    // that never opened.)
    d_->silent = true;
    d_->silentBase = d_->player.position();
  }
  const qint64 length = d_->player.duration();
  if (length > 0 && d_->silentBase >= length) d_->silentBase = 0;  // played to the end: again
  d_->silentPlaying = true;
  d_->clock.start();
  d_->tick.start();
  reportPlaying(true);
  Q_EMIT positionChanged(d_->silentBase);
}

void AudioPlayer::pause() {
  if (!d_->silent) {
    d_->player.pause();
    return;
  }
  if (!d_->silentPlaying) return;
  d_->silentBase = d_->silentPosition();
  d_->silentPlaying = false;
  d_->tick.stop();
  reportPlaying(false);
  Q_EMIT positionChanged(d_->silentBase);
}

void AudioPlayer::seek(qint64 positionMs) {
  const qint64 length = d_->player.duration();
  qint64 target = std::max<qint64>(0, positionMs);
  if (length > 0) target = std::min(target, length);
  if (!d_->silent) {
    d_->player.setPosition(target);
    return;
  }
  d_->silentBase = target;
  if (d_->silentPlaying) d_->clock.restart();
  Q_EMIT positionChanged(target);
}

}  // namespace vexo

#include "audio_player.moc"
