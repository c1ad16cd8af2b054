#pragma once

#include <QString>

namespace vexo::download_mark {

// Marks a file that came from outside this computer (cloud storage, a
// phone) as downloaded from the Internet, so that Windows and the programs
// that open it treat it with the care they give downloads: the file's
// "Zone.Identifier" stream with zone 3. Elsewhere, and on file systems
// without such streams, nothing is written. True when the mark was written.
bool markFromInternet(const QString& path);

// The stream's content.
QByteArray internetZoneStream();

}  // namespace vexo::download_mark
