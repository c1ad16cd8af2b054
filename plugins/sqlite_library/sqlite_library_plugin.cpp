// Ships the SQLite engine beside the program and initialises it once: the
// plug-in's work library, loaded with SQLite at the first call (see
// sqlite_library_registrant.cpp).
//
// Channel "vexo/sqlite": initialize -> {version}. Every call after the first
// gives the same answer; a failed initialisation answers "sqlite_error".
#include <sqlite3.h>

#include <QCborMap>
#include <QString>
#include <mutex>

#include "lazy_plugin.h"
#include "plugin_channel.h"

namespace {

int initializeOnce() {
  static std::once_flag once;
  static int code = SQLITE_OK;
  std::call_once(once, [] { code = sqlite3_initialize(); });
  return code;
}

void handle(const QString& method, const QCborValue&,
            std::shared_ptr<vexo::plugin::MethodResult> result) {
  if (method != QLatin1String("initialize")) {
    result->notImplemented();
    return;
  }
  const int code = initializeOnce();
  if (code != SQLITE_OK) {
    result->error(QStringLiteral("sqlite_error"), QString::fromUtf8(sqlite3_errstr(code)));
    return;
  }
  QCborMap reply;
  reply.insert(QStringLiteral("version"), QString::fromLatin1(sqlite3_libversion()));
  result->success(reply);
}

void registerHandlers(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/sqlite", &handle);
}

}  // namespace

VEXO_LAZY_PLUGIN_ENTRY(SqliteLibraryPluginWork, registerHandlers)
