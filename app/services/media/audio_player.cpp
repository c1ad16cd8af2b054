// Interface first: playback lands with the media work.
#include "services/media/audio_player.h"

#include "utils/exception.h"

namespace vexo {

class AudioPlayer::Private {};

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent), d_(nullptr) {}
AudioPlayer::~AudioPlayer() = default;
QCoro::Task<void> AudioPlayer::load(QString) {
  throw Exception(QStringLiteral("Audio playback is not available in this build"));
  co_return;
}
qint64 AudioPlayer::duration() const { return 0; }
qint64 AudioPlayer::position() const { return 0; }
bool AudioPlayer::isPlaying() const { return false; }
void AudioPlayer::play() {}
void AudioPlayer::pause() {}
void AudioPlayer::seek(qint64) {}

}  // namespace vexo
