#include "services/media/audio_playback_module.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLibrary>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "utils/log.h"

namespace vexo::audio_playback {
namespace {

#if defined(_WIN32)
constexpr char kFileName[] = "audio_playback.dll";
#else
constexpr char kFileName[] = "audio_playback.so";
#endif

QString& namedFolder() {
  static QString folder;
  return folder;
}

// The load, once a process. Touched on the UI thread only.
struct Loading {
  bool done = false;
  const Module* module = nullptr;
  QString path;
  std::optional<QFuture<QString>> worker;  // the failure, empty when loaded
};

Loading& loading() {
  static Loading state;
  return state;
}

}  // namespace

void setModuleFolder(const QString& folder) { namedFolder() = folder; }

QString modulePath() {
  QString folder = namedFolder();
  if (folder.isEmpty()) {
    const QString bundle = qEnvironmentVariable("VEXO_BUNDLE_DIR");
    if (!bundle.isEmpty()) folder = bundle + QStringLiteral("/data");
  }
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

QCoro::Task<const Module*> load() {
  Loading& state = loading();
  if (state.done) co_return state.module;
  if (!state.worker) {
    // Mapping Qt Multimedia and all it links takes a while: not on the UI
    // thread, and on a thread of its own, not behind the pool's long jobs.
    static QThreadPool loader;
    state.path = modulePath();
    state.worker = QtConcurrent::run(&loader, [path = state.path] {
      QLibrary library(path);
      library.setLoadHints(QLibrary::PreventUnloadHint);
      return library.load() ? QString() : library.errorString();
    });
  }
  const QFuture<QString> worker = *state.worker;
  QString failure = co_await worker;
  if (state.done) co_return state.module;  // another caller finished it
  state.done = true;
  state.worker.reset();
  if (failure.isEmpty()) {
    // Already loaded by the worker: found, not loaded again.
    QLibrary library(state.path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<Entry>(library.resolve(kEntry));
    const Module* module = entry ? entry() : nullptr;
    if (module && module->version == kVersion)
      state.module = module;
    else
      failure = module ? QStringLiteral("it is of another version") : library.errorString();
  }
  if (!state.module)
    log(lcAudio(), QStringLiteral("The audio player's module %1 cannot be loaded: %2")
                       .arg(state.path, failure));
  co_return state.module;
}

}  // namespace vexo::audio_playback
