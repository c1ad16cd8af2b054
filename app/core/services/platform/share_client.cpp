/*
 * Sends one file path, wrapped in a one-element list, together with a subject to the sharing
 * plug-in, and waits for its answer.
 */
#include "services/platform/share_client.h"

#include <QCborArray>
#include <QCborMap>

#include "utils/channel_call.h"

namespace vexo {

QCoro::Task<void> ShareClient::shareFile(QString path, QString subject) {
  static const ui::MethodChannel channel(QStringLiteral("vexo/share"));
  QCborArray paths;
  paths.append(path);
  QCborMap args;
  args.insert(QStringLiteral("paths"), paths);
  args.insert(QStringLiteral("subject"), subject);
  co_await callPlatform(channel, QStringLiteral("share"), args);
}

}  // namespace vexo
