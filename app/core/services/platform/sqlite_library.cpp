/*
 * Asks the SQLite plug-in to initialise and returns the version text found in its reply map.
 */
#include "services/platform/sqlite_library.h"

#include <QCborMap>

#include "utils/channel_call.h"

namespace vexo {

QCoro::Task<QString> SqliteLibrary::initialize() {
  static const ui::MethodChannel channel(QStringLiteral("vexo/sqlite"));
  const QCborValue reply = co_await callPlatform(channel, QStringLiteral("initialize"));
  // A reply without a version string gives an empty string.
  co_return reply.toMap().value(QStringLiteral("version")).toString();
}

}  // namespace vexo
