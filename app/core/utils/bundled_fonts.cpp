#include "utils/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFuture>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

namespace vexo::bundled_fonts {
namespace {

// The registration on its way, if any. Touched on the UI thread only.
std::optional<QFuture<int>>& pending() {
  static std::optional<QFuture<int>> future;
  return future;
}

}  // namespace

int registerAll(const QString& fontsDir) {
  int loaded = 0;
  const QDir dir(fontsDir);
  for (const QString& name :
       dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
    if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) ++loaded;
  }
  return loaded;
}

void startRegistering(const QString& fontsDir) {
  waitUntilRegistered();  // one registration at a time
  pending() = QtConcurrent::run(registerAll, fontsDir);
  // The font database ends with the application object: the worker must
  // be out of it by then.
  static QCoreApplication* watched = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (app && app != watched) {
    watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &waitUntilRegistered);
  }
}

void waitUntilRegistered() {
  if (!pending()) return;
  QFuture<int> future = *pending();
  pending().reset();
  future.waitForFinished();
}

}  // namespace vexo::bundled_fonts
