#pragma once

#include <QString>

namespace vexo::media_duration {

// The playing time of an audio file in milliseconds, read from its headers
// without decoding: WAV (the data chunk's size over the byte rate) and the
// MPEG-4 family (m4a, mp4, mov: the movie header's duration over its time
// scale). 0 when the file is of another kind, cut short or says nothing.
qint64 probe(const QString& path);

}  // namespace vexo::media_duration
