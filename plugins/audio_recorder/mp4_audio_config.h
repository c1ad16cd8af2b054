// A repair of the MPEG-4 audio files that Qt 6.4's FFmpeg backend writes.
#ifndef VEXO_MP4_AUDIO_CONFIG_H_
#define VEXO_MP4_AUDIO_CONFIG_H_

#include <QByteArray>
#include <QString>

namespace vexo::plugin {

// Qt 6.4's FFmpeg recorder writes AAC into MP4 without the decoder's
// configuration (the AudioSpecificConfig in the track's "esds" box): players
// and services that read the profile from it refuse or misread such a file.
// This adds an AAC-LC configuration built from the track's sample rate and
// channel count. Works on the file's index ("moov") when it is the file's last
// box, as the recorder writes it; a file that has the configuration already
// or another layout is left as it is. False with `error` set when the file
// could not be read or written.
bool addAacDecoderConfig(const QString& path, QString* error);

// The same on the bytes of a "moov" box; empty when nothing was changed.
QByteArray withAacDecoderConfig(const QByteArray& moov);

}  // namespace vexo::plugin

#endif  // VEXO_MP4_AUDIO_CONFIG_H_
