// Permission queries.
//
// Channel "vexo/permissions": check {permission} -> "granted". A desktop
// program runs with the rights of the signed-in user: there is no runtime
// permission model to ask (the microphone, the files and the network are
// either reachable or the operation that needs them fails on its own), so
// every permission reads as granted.
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QString>
#include <memory>

#include "plugin_channel.h"

namespace {

void handle(const QString& method, const QCborValue& args,
            std::shared_ptr<vexo::plugin::MethodResult> result) {
  if (method != QLatin1String("check")) {
    result->notImplemented();
    return;
  }
  if (!args.toMap().value(QStringLiteral("permission")).isString()) {
    result->error(QStringLiteral("invalid-argument"),
                  QStringLiteral("A permission name is required"));
    return;
  }
  result->success(QStringLiteral("granted"));
}

}  // namespace

void PermissionsPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/permissions", &handle);
}
