#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "plugin_channel.h"

// The system's half of the share plug-in: one for Linux (share_linux.cpp),
// one for Windows (share_windows.cpp); the build takes the one it runs on.
namespace vexo::share {

inline QString noComposerMessage() {
  return QStringLiteral("No mail program is available to share this file");
}

// Hands the existing files `paths` (absolute) over; answers `result` once
// they were taken, or with the failure.
void share(const QStringList& paths, const QString& subject,
           std::shared_ptr<plugin::MethodResult> result);

}  // namespace vexo::share
