#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vexo {

class DriveProvider;

// The local files that the file preview reads.
namespace preview_files {

// A local file holding the drive file at `path`, on the drive's backend:
//  cloud  - a new copy "preview_<epoch ms>_<base name>" in the app's private
//           preview folder under the temporary directory (mode 0700); the
//           base name passes the path guard; the download streams to disk
//           and the copy exists whole or not at all;
//  device - `path` itself when a file exists there, else the device root
//           joined with `path` (an absolute path wins); neither: throws
//           "File not found locally: <path>".
QCoro::Task<QString> localFile(const DriveProvider& drive, QString path);

// The text of a note beside a recording (transcript or summary) at the
// drive path `path`, or none: missing, unreadable or not UTF-8.
QCoro::Task<std::optional<QString>> readTextArtifact(const DriveProvider& drive, QString path);

// The private folder of the preview copies, made on first use (mode 0700).
QString copiesFolder();
// Removes the copies left by earlier runs; the start-up calls it once, off
// the UI thread. Copies of this run stay (another program may hold them).
void removeEarlierCopies();

}  // namespace preview_files
}  // namespace vexo
