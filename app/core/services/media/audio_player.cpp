#include "services/media/audio_player.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "services/media/audio_playback_module.h"
#include "services/media/media_backend.h"
#include "services/media/media_duration.h"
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

// The player behind the facility (made at the first load, in the module that
// holds Qt Multimedia: audio_playback.h), and a clock of its own for
// machines without sound.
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
  // Made at the first load: a media object makes Qt load its media back end.
  // Its media player and output are children of the facility as well, so
  // that what it holds can be seen; the pointer owns them.
  std::unique_ptr<audio_playback::Playback> media;
  // The module, once the first load has loaded it.
  const audio_playback::Module* module = nullptr;
  QPointer<LoadRun> pendingLoad;
  // The duration the file's headers give, for when the back end tells none.
  qint64 probedDuration = 0;
  // What playback has shown of the real length: the furthest position
  // played (the length is never less), and where the media ended once it
  // has (0: not yet). A back end's length may be an estimate (a raw AAC
  // file's is its first frames' bit rate over the file's size).
  qint64 furthest = 0;
  qint64 endedAt = 0;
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

  // An end this close below the estimate is the estimate: positions are
  // told a few times a second, so the last one falls a little short.
  static constexpr qint64 kEndSlackMs = 500;

  qint64 estimate() const {
    const qint64 told = media ? media->duration() : 0;
    return told > 0 ? told : probedDuration;
  }
  qint64 length() const {
    if (endedAt > 0) return std::max(endedAt, furthest);
    return std::max(estimate(), furthest);
  }
  // Where a seek asked to go (-1: none since the load).
  qint64 seekTarget = -1;
  // A position told is the back end's end mark: its own length, far from
  // where playback was, and not asked for by a seek.
  bool isEndMark(qint64 at) {
    if (at == seekTarget) {
      seekTarget = -1;
      return false;
    }
    const qint64 told = media ? media->duration() : 0;
    return told > 0 && at == told && std::abs(at - furthest) > kEndSlackMs;
  }
  // Playback went on to `at`: true when that made the length longer.
  bool reached(qint64 at) {
    if (at <= furthest) return false;
    const qint64 before = length();
    furthest = at;
    return length() != before;
  }
  // The media ended after playing to `end`: from now on its length is
  // known.
  void ended(qint64 end) {
    const qint64 guess = estimate();
    endedAt = guess > 0 && end <= guess && guess - end <= kEndSlackMs ? guess : end;
  }
  qint64 silentPosition() const {
    if (!silentPlaying) return silentBase;
    const qint64 at = silentBase + clock.elapsed();
    const qint64 end = length();
    return end > 0 ? std::min(at, end) : at;
  }
  void endLoad(const QString& why) {
    if (LoadRun* run = pendingLoad.data()) {
      pendingLoad.clear();
      loaded = why.isEmpty();
      run->finish(why);
    }
  }
};

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent), d_(new Private) {
  d_->tick.setInterval(Private::kTickMs);
  connect(&d_->tick, &QTimer::timeout, this, [this] {
    const qint64 at = d_->silentPosition();
    const qint64 length = d_->length();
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

bool AudioPlayer::makeMediaPlayer() {
  if (d_->media) return true;
  if (!d_->module || !media_backend::ensureChosen()) return false;
  audio_playback::Events events;
  events.statusChanged = [this](audio_playback::Status status) {
    if (status == audio_playback::Status::ended && d_->loaded && !d_->silent && d_->media) {
      // Played to its end: the real length, and the position there.
      // (The back end's own position is its length by now, estimate
      // or not: the furthest one it told is where playback went.)
      d_->ended(d_->furthest);
      Q_EMIT durationChanged(d_->length());
      Q_EMIT positionChanged(d_->length());
      return;
    }
    if (!d_->pendingLoad) return;
    switch (status) {
      case audio_playback::Status::loaded:
      case audio_playback::Status::buffered:
        if (!d_->media->hasAudio()) {
          d_->endLoad(QStringLiteral("The file holds no audio"));
          releaseMediaPlayer();
          return;
        }
        d_->endLoad(QString());
        // The back end may know no duration yet: the headers' one is told.
        if (d_->loaded && d_->media->duration() <= 0 && d_->probedDuration > 0)
          Q_EMIT durationChanged(d_->probedDuration);
        break;
      case audio_playback::Status::invalid: {
        const QString why = d_->media->errorString();
        d_->endLoad(why.isEmpty() ? QStringLiteral("The file cannot be played") : why);
        releaseMediaPlayer();
        break;
      }
      default:
        break;
    }
  };
  events.errorOccurred = [this](const QString& text) {
    // The backend may still go on to "loaded" after an error; the
    // error is the outcome.
    if (!d_->pendingLoad) return;
    d_->endLoad(text.isEmpty() ? QStringLiteral("The file cannot be played") : text);
    releaseMediaPlayer();
  };
  events.durationChanged = [this](qint64 length) {
    if (length > 0) Q_EMIT durationChanged(d_->length());
  };
  events.positionChanged = [this](qint64 at) {
    if (d_->silent) return;
    // At the end the back end jumps to its own length, estimate or not:
    // no place that played, unless a seek asked for it.
    if (d_->isEndMark(at)) return;
    // Past the estimate: the length grows with it, told first, so that
    // nobody sees a position beyond the length.
    if (d_->loaded && d_->reached(at)) Q_EMIT durationChanged(d_->length());
    Q_EMIT positionChanged(at);
  };
  events.playingChanged = [this](bool playing) {
    if (!d_->silent) reportPlaying(playing);
  };
  d_->media.reset(d_->module->make(this, std::move(events)));
  return true;
}

void AudioPlayer::releaseMediaPlayer() {
  if (!d_->media) return;
  // A media player whose load failed is let go at once, with its output:
  // the back end's session and threads behind it (Windows' media foundation
  // keeps a failed session's work queues running) must not stay while the
  // preview that failed stays open. A retry makes a new one. It goes from
  // the event loop: this runs inside its own signals.
  d_->media.release()->discard();
}

AudioPlayer::~AudioPlayer() {
  // Nothing more is told from here on; playback stops with the player (the
  // media player goes before the output it plays to).
  d_->media.reset();
  d_->tick.stop();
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
  d_->loaded = false;
  d_->probedDuration = 0;
  d_->furthest = 0;
  d_->endedAt = 0;
  d_->seekTarget = -1;
  reportPlaying(false);
  if (!d_->module) {
    // Qt Multimedia comes with the first load, loaded on a worker. A load
    // that comes meanwhile, or the player's end, ends this one.
    d_->pendingLoad = run.get();
    const audio_playback::Module* module = co_await audio_playback::load();
    // (The player may be gone by now: only the run is read until it is
    // known to be still waiting, which a gone player would have ended.)
    if (run->done) throw Exception(run->error);
    d_->pendingLoad.clear();
    d_->module = module;
  }
  if (!makeMediaPlayer())
    throw Exception(QStringLiteral("No media player is installed on this system"));
  d_->media->stop();
  // Read before the media: a back end may tell the duration only once it
  // plays (or never, for a recording still being written).
  d_->probedDuration = media_duration::probe(path);
  d_->pendingLoad = run.get();
  const QUrl source = QUrl::fromLocalFile(path);
  // QMediaPlayer ignores the source it already has: a file loaded again
  // (a retry, or a file written anew) is let go first.
  if (d_->media->source() == source) d_->media->setSource(QUrl());
  d_->media->setSource(source);
  if (!run->done) co_await qCoro(run.get(), &LoadRun::ended);
  // (The player may be gone by now: only the run is read.)
  if (!run->error.isEmpty()) throw Exception(run->error);
}

qint64 AudioPlayer::duration() const { return d_->loaded ? std::max<qint64>(0, d_->length()) : 0; }

qint64 AudioPlayer::position() const {
  if (d_->silent) return d_->silentPosition();
  return d_->media ? d_->media->position() : 0;
}

bool AudioPlayer::isPlaying() const {
  if (d_->silent) return d_->silentPlaying;
  return d_->media && d_->media->isPlaying();
}

void AudioPlayer::play() {
  if (!d_->loaded || !d_->media || isPlaying()) return;
  const bool noSound = !d_->module->hasOutputDevice();
  if (!noSound) {
    if (d_->silent) {
      // A device came back: the media player goes on from the clock's place.
      d_->media->setPosition(d_->silentBase);
      d_->silent = false;
    }
    d_->media->play();
    return;
  }
  if (!d_->silent) {
    // (The media player itself is left alone: asked to play or pause
    // without a device, Qt 6.4's FFmpeg renderer writes to an audio sink
    // that never opened.)
    d_->silent = true;
    d_->silentBase = d_->media->position();
  }
  const qint64 length = d_->length();
  if (length > 0 && d_->silentBase >= length) d_->silentBase = 0;  // played to the end: again
  d_->silentPlaying = true;
  d_->clock.start();
  d_->tick.start();
  reportPlaying(true);
  Q_EMIT positionChanged(d_->silentBase);
}

void AudioPlayer::pause() {
  if (!d_->silent) {
    if (d_->media) d_->media->pause();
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
  if (!d_->loaded || !d_->media) return;
  const qint64 length = d_->length();
  qint64 target = std::max<qint64>(0, positionMs);
  if (length > 0) target = std::min(target, length);
  if (!d_->silent) {
    d_->seekTarget = target;
    d_->media->setPosition(target);
    return;
  }
  d_->silentBase = target;
  if (d_->silentPlaying) d_->clock.restart();
  Q_EMIT positionChanged(target);
}

}  // namespace vexo

#include "audio_player.moc"
