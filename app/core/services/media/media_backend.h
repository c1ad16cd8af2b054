#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vexo::media_backend {

// Which of Qt Multimedia's media back ends the program uses. Qt loads the
// back end named by QT_MEDIA_BACKEND (or its own pick) when the first media
// object is made, and ends the program when that back end is missing, so the
// choice is made from the plug-ins that really lie beside the running Qt.

// The back ends whose plug-ins lie in the given multimedia plug-in folders,
// by the names QT_MEDIA_BACKEND takes ("ffmpeg", "gstreamer", "windows", ...),
// in folder order, each once.
QStringList availableIn(const QStringList& multimediaFolders);

// The back end to use among `available`: `requested` when it is one of them;
// else FFmpeg (on Linux the only one that records: GStreamer offers no
// encoder there), else the system's own (windows, darwin, android), else any
// other; none when nothing is available.
std::optional<QString> choose(const QStringList& available, const QString& requested);

// Makes the choice once for this process, from the multimedia folders under
// Qt's plug-in paths and the QT_MEDIA_BACKEND the process was started with,
// and sets QT_MEDIA_BACKEND to it (clears it when nothing is available).
// The audio player and the recorder's client call it before their first
// media object (none is made at start-up); it is cheap after the first call.
std::optional<QString> ensureChosen();

}  // namespace vexo::media_backend
