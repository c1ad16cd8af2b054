#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// Image thumbnails of the offline folder files page. The image is decoded at
// the size it is drawn (never whole when the format can decode smaller),
// cropped to fill that size without distortion and kept as a small JPEG.
namespace vexo::offline_thumbnails {

// Runs the job for `path` on the thumbnail worker, which takes one job at a
// time. Gives none when the file cannot be read or decoded.
QFuture<std::optional<QByteArray>> generate(const QString& path, QSize size);

// The job itself: read, decode by content, scale and crop to `size`, JPEG at
// quality 85.
std::optional<QByteArray> makeThumbnail(const QString& path, QSize size);

// Tests: runs on the worker before every job.
void setJobGate(std::function<void(const QString& path)> gate);
// Tests: jobs run since the start of the process.
int jobsRun();

}  // namespace vexo::offline_thumbnails
