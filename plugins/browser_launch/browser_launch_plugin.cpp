// Opens a web or mail address with the user's default application.
//
// Channel "vexo/browser_launch": launch {url} -> true when the desktop took
// the address, false when it could not open it. Only absolute http and https
// addresses with a host, and mailto addresses, are opened; anything else
// (file:, custom schemes that start programs, relative text) answers
// "invalid-url" and opens nothing.
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <memory>

#include "plugin_channel.h"

namespace {

bool isLaunchable(const QUrl& url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

void handle(const QString& method, const QCborValue& args,
            std::shared_ptr<vexo::plugin::MethodResult> result) {
  if (method != QLatin1String("launch")) {
    result->notImplemented();
    return;
  }
  const QCborValue text = args.toMap().value(QStringLiteral("url"));
  const QUrl url(text.toString(), QUrl::StrictMode);
  if (!text.isString() || !isLaunchable(url)) {
    result->error(QStringLiteral("invalid-url"),
                  QStringLiteral("Only http, https and mailto addresses can be opened"));
    return;
  }
  result->success(QDesktopServices::openUrl(url));
}

}  // namespace

void BrowserLaunchPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/browser_launch", &handle);
}
