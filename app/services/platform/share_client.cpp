// Interface first: the sharing plug-in's client lands with the plug-in.
#include "services/platform/share_client.h"

#include "utils/platform_exception.h"

namespace vexo {

QCoro::Task<void> ShareClient::shareFile(QString, QString) {
  throw PlatformException(QStringLiteral("unavailable"), QStringLiteral("Not available yet"));
  co_return;
}

}  // namespace vexo
