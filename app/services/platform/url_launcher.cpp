// Interface first: the plug-in's methods land with the URL-launching work.
#include "services/platform/url_launcher.h"

#include "utils/platform_exception.h"

namespace vexo {

QCoro::Task<bool> UrlLauncher::launch(QString) {
  throw PlatformException(QStringLiteral("unavailable"), QStringLiteral("Not available yet"));
  co_return false;
}

QCoro::Task<OpenOutcome> UrlLauncher::openFile(QString) {
  throw PlatformException(QStringLiteral("unavailable"), QStringLiteral("Not available yet"));
  co_return OpenOutcome::opened;
}

QCoro::Task<void> UrlLauncher::showInFolder(QString) {
  throw PlatformException(QStringLiteral("unavailable"), QStringLiteral("Not available yet"));
  co_return;
}

bool UrlLauncher::isExecutableKind(const QString&) { return true; }

}  // namespace vexo
