// Shares files through the operating system.
//
// Channel "vexo/share":
//   share {paths, subject} -> null once the files were handed over
// paths: the existing files to share; subject: the text the hand-over
// carries (the mail's subject). Failures: "invalid-arguments", "not-found",
// "no-composer" (nothing on this system can take the files), "share-failed"
// (the tool's own error text).
//
// On Linux the files go to the desktop's mail composer through xdg-email
// (xdg-utils): `xdg-email --attach <copy> ...`, started as a program with an
// argument list, never through a shell, and looked up on PATH at each call.
// It gets private copies under neutral names and no subject (share_linux.cpp).
// On Windows they go to the default mail program through Simple MAPI
// (MAPISendMailW with its compose dialog; share_windows.cpp).
#include <vexo_plugins/registrants.h>

#include <QCborArray>
#include <QCborMap>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <memory>

#include "plugin_channel.h"
#include "share.h"

namespace {

using vexo::plugin::MethodResult;

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  if (method != QLatin1String("share")) {
    result->notImplemented();
    return;
  }
  const QCborMap map = args.toMap();
  const QCborValue subject = map.value(QStringLiteral("subject"));
  const QCborArray list = map.value(QStringLiteral("paths")).toArray();
  if (list.isEmpty() || !(subject.isString() || subject.isUndefined() || subject.isNull())) {
    result->error(QStringLiteral("invalid-arguments"),
                  QStringLiteral("At least one file and a text subject are required"));
    return;
  }
  QStringList paths;
  for (const QCborValue& value : list) {
    const QFileInfo file(value.toString());
    if (!value.isString() || value.toString().isEmpty() || !file.isFile()) {
      result->error(QStringLiteral("not-found"),
                    QStringLiteral("The file to share could not be found"));
      return;
    }
    paths.append(file.absoluteFilePath());
  }
  vexo::share::share(paths, subject.toString(), std::move(result));
}

}  // namespace

void SharePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/share", &handle);
}
