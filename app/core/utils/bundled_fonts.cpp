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

// The folder named and the registration on its way, if any. Touched on the
// UI thread only.
struct State {
  QString folder;
  bool started = false;
  std::optional<QFuture<int>> future;
};

State& state() {
  static State named;
  return named;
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

void useFolder(const QString& fontsDir) {
  // One registration at a time: one on its way ends first.
  if (state().future) state().future->waitForFinished();
  state() = State{fontsDir, false, std::nullopt};
}

void startRegistering() {
  State& named = state();
  if (named.folder.isEmpty() || named.started) return;
  named.started = true;
  named.future = QtConcurrent::run(registerAll, named.folder);
  // The font database ends with the application object: the worker must
  // be out of it by then.
  static QCoreApplication* watched = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (app && app != watched) {
    watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &waitUntilRegistered);
  }
}

void startRegistering(const QString& fontsDir) {
  useFolder(fontsDir);
  startRegistering();
}

void waitUntilRegistered() {
  State& named = state();
  if (named.folder.isEmpty()) return;
  if (!named.started) {
    named.started = true;
    registerAll(named.folder);
    return;
  }
  if (!named.future) return;
  QFuture<int> future = *named.future;
  named.future.reset();
  future.waitForFinished();
}

}  // namespace vexo::bundled_fonts
