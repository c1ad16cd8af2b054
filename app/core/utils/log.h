#pragma once

#include <QString>
#include <functional>

namespace vexo {

// Writes one plain line to the developer log (standard output), with every
// secret in it masked first (secrets::maskSecrets): tokens, keys and
// passwords never reach it.
void log(const QString& line);

// Tests: every line also goes to `sink` while it is set.
void setLogSink(std::function<void(const QString&)> sink);

}  // namespace vexo
