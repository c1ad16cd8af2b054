// CloudCorePlugin: creates the default cloud app from the options the app
// passes. Channel "vexo/cloud_core":
//   initializeCore {}                -> null
//   initializeApp {options: map}     -> {"name": "[DEFAULT]"}
//     error "invalid-options" when the options are malformed or incomplete.
// Calling initializeApp again replaces the options.
#include <plugin_channel.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>

#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_channel.h"
#include "cloud_common/cloud_log.h"

using vexo::cloud::CloudApp;

void CloudCorePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(
      registrar, "vexo/cloud_core",
      [](const QString& method, const QCborValue& args,
         std::shared_ptr<vexo::plugin::MethodResult> result) {
        if (method == QLatin1String("initializeCore")) {
          result->success();
        } else if (method == QLatin1String("initializeApp")) {
          vexo::cloud::answerNow(result, [&args]() -> QCborValue {
            CloudApp::configure(
                CloudApp::parseOptions(args.toMap().value(QStringLiteral("options")).toMap()));
            qCInfo(lcCloud, "app %s initialised", CloudApp::kDefaultName);
            QCborMap reply;
            reply.insert(QStringLiteral("name"), QString::fromLatin1(CloudApp::kDefaultName));
            return reply;
          });
        } else {
          result->notImplemented();
        }
      });
}
