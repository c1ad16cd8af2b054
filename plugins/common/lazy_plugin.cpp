#include "lazy_plugin.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QThread>
#include <utility>
#include <vector>

#include "module_folder.h"

namespace {
Q_LOGGING_CATEGORY(lcLoader, "vexo.plugin.loader", QtInfoMsg)
}  // namespace

namespace vexo::plugin {
namespace {

struct LazyLibrary;

struct LazyChannel {
  LazyLibrary* library = nullptr;
  QByteArray name;
  UiMessageCallback callback = nullptr;  // the work library's, once loaded
  void* data = nullptr;
};

// A message that came while the work library was loading.
struct PendingMessage {
  LazyChannel* channel = nullptr;
  QByteArray bytes;
  const UiMessengerResponseHandle* response = nullptr;
};

// One registration of a work library; lives as long as the process, as the
// messenger may deliver to its channels until the process ends. Touched on
// the UI thread only.
struct LazyLibrary {
  enum class State { NotLoaded, Loading, Loaded, Failed };
  QString path;  // the registrant's folder and the work library's base name
  QByteArray entry;
  UiPluginRegistrarRef registrar = nullptr;
  UiMessengerRef messenger = nullptr;
  std::vector<LazyChannel*> channels;
  State state = State::NotLoaded;
  std::vector<PendingMessage> pending;
  QThread* loader = nullptr;
};

// Every registration, held for the process.
std::vector<LazyLibrary*>& registrations() {
  static auto* all = new std::vector<LazyLibrary*>;
  return *all;
}

// Loaders still running as the application ends are waited for: a library
// is never left half loaded.
std::vector<QThread*>& runningLoaders() {
  static std::vector<QThread*> loaders;
  return loaders;
}

void waitForLoaders() {
  for (QThread* loader : runningLoaders()) loader->wait();
}

// Takes a callback of the work library: its channel goes to it from now on.
void installLoaded(void* context, const char* channel, UiMessageCallback callback, void* data) {
  auto* library = static_cast<LazyLibrary*>(context);
  for (LazyChannel* lazy : library->channels) {
    if (lazy->name == channel) {
      lazy->callback = callback;
      lazy->data = data;
    }
  }
  UiMessengerSetCallback(library->messenger, channel, callback, data);
}

void deliver(const LazyChannel& channel, const QByteArray& bytes,
             const UiMessengerResponseHandle* response) {
  LazyLibrary& library = *channel.library;
  if (!channel.callback) {
    // Answered as the messenger answers a channel without a handler.
    UiMessengerSendResponse(library.messenger, response, nullptr, 0);
    return;
  }
  const UiMessengerMessage message{sizeof(UiMessengerMessage), channel.name.constData(),
                                   reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()), response};
  channel.callback(library.messenger, &message, channel.data);
}

// On the UI thread once the loader has ended: the work library registers its
// handlers, and the messages that waited go to them in their order.
void finishLoading(LazyLibrary& library) {
  library.loader->wait();
  std::erase(runningLoaders(), library.loader);
  delete library.loader;
  library.loader = nullptr;

  QLibrary work(library.path);  // already loaded by the loader: found, not loaded again
  work.setLoadHints(QLibrary::PreventUnloadHint);
  const auto entry = reinterpret_cast<LazyPluginEntry>(work.resolve(library.entry.constData()));
  if (entry) {
    entry(library.registrar, &installLoaded, &library);
    library.state = LazyLibrary::State::Loaded;
  } else {
    qCWarning(lcLoader, "%s not loaded: %s", qPrintable(library.path),
              qPrintable(work.errorString()));
    library.state = LazyLibrary::State::Failed;
    for (LazyChannel* lazy : library.channels)
      UiMessengerSetCallback(library.messenger, lazy->name.constData(), nullptr, nullptr);
  }
  for (const PendingMessage& message : std::exchange(library.pending, {}))
    deliver(*message.channel, message.bytes, message.response);
}

// Loads the library (and all it links) on a thread of its own, so that a
// first call made while the app starts does not hold the UI thread up.
void startLoading(LazyLibrary& library) {
  library.state = LazyLibrary::State::Loading;
  const QString path = library.path;
  library.loader = QThread::create([path] {
    QLibrary work(path);
    work.setLoadHints(QLibrary::PreventUnloadHint);
    work.load();  // failures are reported as the entry is looked up
  });
  library.loader->setObjectName(QStringLiteral("PluginLoader"));
  // The loader's `finished` reaches the UI thread through an object living there.
  static QObject* receiver = new QObject;  // lives for the process
  QObject::connect(
      library.loader, &QThread::finished, receiver, [&library] { finishLoading(library); },
      Qt::QueuedConnection);
  static const bool waitsAtExit = (qAddPostRoutine(waitForLoaders), true);
  Q_UNUSED(waitsAtExit);
  runningLoaders().push_back(library.loader);
  library.loader->start();
}

void onFirstMessage(UiMessengerRef, const UiMessengerMessage* message, void* data) {
  auto* channel = static_cast<LazyChannel*>(data);
  LazyLibrary& library = *channel->library;
  if (library.state == LazyLibrary::State::NotLoaded) startLoading(library);
  if (library.state == LazyLibrary::State::Loading) {
    library.pending.push_back({channel,
                               QByteArray(reinterpret_cast<const char*>(message->message),
                                          qsizetype(message->message_size)),
                               message->response_handle});
    return;
  }
  deliver(*channel,
          QByteArray::fromRawData(reinterpret_cast<const char*>(message->message),
                                  qsizetype(message->message_size)),
          message->response_handle);
}

}  // namespace

void registerLazyPlugin(UiPluginRegistrarRef registrar, const char* library, const char* entry,
                        std::initializer_list<const char*> channels) {
  auto* lazy = new LazyLibrary;
  registrations().push_back(lazy);
  lazy->path = moduleFolder(reinterpret_cast<const void*>(&registerLazyPlugin)) + QLatin1Char('/') +
               QString::fromUtf8(library);
  lazy->entry = entry;
  lazy->registrar = registrar;
  lazy->messenger = UiPluginRegistrarGetMessenger(registrar);
  for (const char* name : channels) {
    auto* channel = new LazyChannel{lazy, QByteArray(name)};
    lazy->channels.push_back(channel);
    UiMessengerSetCallback(lazy->messenger, name, &onFirstMessage, channel);
  }
}

}  // namespace vexo::plugin
