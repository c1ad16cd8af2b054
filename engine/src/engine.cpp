// The engine: starts the app library on a project folder, owns the view and
// the plug-in registrars, and tells the host when a frame has been drawn.
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine_internal.h"
#include "ui_engine/ui_app.h"

#if defined(_WIN32)
#include <windows.h>

#include <QApplication>
#endif

struct UiPluginRegistrar_ {
  QString name;
  UiPluginRegistrarDestructionCallback onDestroy = nullptr;
};

struct UiTextureRegistrar_ {
  QHash<int64_t, UiTextureInfo> textures;
  int64_t nextId = 1;
};

struct UiEngine_ {
  QString assetsPath;
  QString icuDataPath;
  QString appLibraryPath;
  QByteArray entrypoint;
  QStringList arguments;
  bool running = false;
  std::unique_ptr<QLibrary> appLibrary;
  std::unique_ptr<QFile> icuData;
  std::vector<std::unique_ptr<UiPluginRegistrar_>> registrars;
  UiTextureRegistrar_ textures;
  UiNextFrameCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
};

struct UiView_ {
  QPointer<QWidget> widget;
};

struct UiViewController_ {
  UiEngine_* engine = nullptr;
  UiView_ view;
  bool redrawPending = false;
#if defined(_WIN32)
  // The host's window asked to close: it goes once the view has closed.
  HWND closingWindow = nullptr;
  QObject* closeWatcher = nullptr;
#endif
};

namespace {

#if defined(_WIN32)
// The host program is a plain Win32 one: the engine makes the widget
// application itself, once, on the host's thread. The host's message loop
// drives it (Qt's dispatcher runs from the window messages it posts).
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char program[] = "Vexo";
  static char* argv[] = {program, nullptr};
  new QApplication(argc, argv);
}

// Host paths are wide strings on Windows.
QString pathText(const UiPathChar* path) {
  return path ? QString::fromWCharArray(path) : QString();
}
#else
QString pathText(const UiPathChar* path) { return QString::fromUtf8(path); }
#endif

UiEngine_* g_engine = nullptr;              // the running engine (one a process)
UiViewController_* g_controller = nullptr;  // its view controller

QString resolveAgainstProgram(const QString& path) {
  if (path.isEmpty()) return path;
  if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
  // Relative paths belong to the program's own folder, never the working one.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + path);
}

// Renders the view off screen and reports the frame once to the host.
void drawFrame(UiViewController_* controller) {
  controller->redrawPending = false;
  QWidget* view = controller->view.widget;
  if (!view || !view->findChild<ui::Navigator*>()) return;  // nothing to draw yet
  view->ensurePolished();
  if (auto* layout = view->layout()) layout->activate();
  QImage frame(view->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  view->render(&frame);
  UiEngine_* engine = controller->engine;
  if (engine && engine->nextFrame) {
    auto callback = engine->nextFrame;
    void* data = engine->nextFrameData;
    engine->nextFrame = nullptr;
    engine->nextFrameData = nullptr;
    callback(data);
  }
}

void scheduleFrame(UiViewController_* controller) {
  if (controller->redrawPending) return;
  controller->redrawPending = true;
  QTimer::singleShot(0, controller->view.widget.data(), [controller] {
    if (g_controller == controller) drawFrame(controller);
  });
}

bool startEngine(UiEngine_* engine) {
  const QFileInfo assets(engine->assetsPath);
  if (!assets.isDir()) {
    std::fprintf(stderr, "ui_engine: asset folder missing: %s\n", qPrintable(engine->assetsPath));
    return false;
  }
  if (!QFileInfo(engine->icuDataPath).isFile()) {
    std::fprintf(stderr, "ui_engine: ICU data missing: %s\n", qPrintable(engine->icuDataPath));
    return false;
  }
  if (!QFileInfo(engine->appLibraryPath).isFile()) {
    std::fprintf(stderr, "ui_engine: app library missing: %s\n",
                 qPrintable(engine->appLibraryPath));
    return false;
  }
  // Hand the ICU data to ICU before anything of the app runs.
  engine->icuData = std::make_unique<QFile>(engine->icuDataPath);
  if (!engine->icuData->open(QIODevice::ReadOnly)) return false;
  const uchar* icu = engine->icuData->map(0, engine->icuData->size());
  if (!icu) return false;
  UErrorCode status = U_ZERO_ERROR;
  udata_setCommonData(icu, &status);
  if (U_FAILURE(status) && status != U_USING_DEFAULT_WARNING) {
    // ICU already runs on its built-in data: the same data, nothing lost.
    status = U_ZERO_ERROR;
  }

  // Every symbol bound at once and none shared with later libraries: a
  // missing one stops the start here, not at some later call.
  engine->appLibrary = std::make_unique<QLibrary>(engine->appLibraryPath);
  engine->appLibrary->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!engine->appLibrary->load()) {
    std::fprintf(stderr, "ui_engine: cannot load the app library: %s\n",
                 qPrintable(engine->appLibrary->errorString()));
    engine->appLibrary.reset();
    return false;
  }
  const QByteArray entryName =
      engine->entrypoint.isEmpty() ? QByteArray(UI_APP_DEFAULT_ENTRYPOINT) : engine->entrypoint;
  auto entry = reinterpret_cast<void (*)()>(engine->appLibrary->resolve(entryName.constData()));
  if (!entry) {
    std::fprintf(stderr, "ui_engine: the app library has no entry %s\n", entryName.constData());
    engine->appLibrary->unload();
    engine->appLibrary.reset();
    return false;
  }
  engine->running = true;
  ui::internal::setMessengerAvailable(true);
  entry();
  return true;
}

}  // namespace

namespace ui {

QString assetsPath() { return g_engine ? g_engine->assetsPath : QString(); }

QString dataPath() {
  return g_engine ? QFileInfo(g_engine->appLibraryPath).absolutePath() : QString();
}

QStringList entrypointArguments() { return g_engine ? g_engine->arguments : QStringList(); }

Navigator* runApp(QWidget* firstScreen) {
  QWidget* host = g_controller ? g_controller->view.widget.data() : nullptr;
  auto* navigator = new Navigator(host);
  if (host) {
    host->layout()->addWidget(navigator);
  } else {
    navigator->resize(1280, 720);
  }
  navigator->push(firstScreen);
  if (host) {
    navigator->show();
    scheduleFrame(g_controller);
  }
  return navigator;
}

namespace testing {
UiPluginRegistrarRef pluginRegistrar(const char* name) {
  static std::vector<std::unique_ptr<UiPluginRegistrar_>> registrars;
  registrars.push_back(std::make_unique<UiPluginRegistrar_>());
  registrars.back()->name = QString::fromUtf8(name);
  return registrars.back().get();
}
}  // namespace testing

}  // namespace ui

extern "C" {

UiEngineRef UiEngineCreate(const UiEngineProject* project) {
  if (!project || project->struct_size < sizeof(UiEngineProject)) return nullptr;
#if defined(_WIN32)
  ensureApplication();
#endif
  auto* engine = new UiEngine_;
  engine->assetsPath = resolveAgainstProgram(pathText(project->assets_path));
  engine->icuDataPath = resolveAgainstProgram(pathText(project->icu_data_path));
  engine->appLibraryPath = resolveAgainstProgram(pathText(project->app_library_path));
  engine->entrypoint = project->entrypoint ? QByteArray(project->entrypoint) : QByteArray();
  for (int i = 0; i < project->entrypoint_argc; ++i)
    engine->arguments << QString::fromUtf8(project->entrypoint_argv[i]);
  return engine;
}

bool UiEngineDestroy(UiEngineRef engine) {
  if (!engine) return false;
  for (auto& registrar : engine->registrars) {
    if (registrar->onDestroy) registrar->onDestroy(registrar.get());
  }
  engine->registrars.clear();
  if (g_engine == engine) {
    g_engine = nullptr;
    ui::internal::setMessengerAvailable(false);
  }
  // The app library stays mapped: objects of the app may still be queued for
  // deletion on the event loop.
  delete engine;
  return true;
}

UiPluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine, const char* registrar_name) {
  if (!engine || !engine->running || !registrar_name) return nullptr;
  engine->registrars.push_back(std::make_unique<UiPluginRegistrar_>());
  engine->registrars.back()->name = QString::fromUtf8(registrar_name);
  return engine->registrars.back().get();
}

void UiEngineSetNextFrameCallback(UiEngineRef engine, UiNextFrameCallback callback,
                                  void* user_data) {
  if (!engine) return;
  engine->nextFrame = callback;
  engine->nextFrameData = user_data;
}

void UiEngineReloadSystemFonts(UiEngineRef) {
  // Application fonts stay registered; the system's fonts are read afresh by
  // the font database on its next query.
  QFontDatabase::families();
}

UiMessengerRef UiEngineGetMessenger(UiEngineRef engine) {
  return engine ? ui::internal::messenger() : nullptr;
}

UiViewControllerRef UiViewControllerCreate(int width, int height, UiEngineRef engine) {
  if (!engine || g_engine || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (engine) UiEngineDestroy(engine);
    return nullptr;
  }
  auto* controller = new UiViewController_;
  controller->engine = engine;
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("ui_engine_view"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  view->resize(width > 0 ? width : 1, height > 0 ? height : 1);
  controller->view.widget = view;
  g_engine = engine;
  g_controller = controller;
  if (!startEngine(engine)) {
    g_engine = nullptr;
    g_controller = nullptr;
    delete view;
    delete controller;
    UiEngineDestroy(engine);
    return nullptr;
  }
  return controller;
}

void UiViewControllerDestroy(UiViewControllerRef controller) {
  if (!controller) return;
  if (g_controller == controller) g_controller = nullptr;
  delete controller->view.widget.data();
  UiEngineDestroy(controller->engine);
  delete controller;
}

UiEngineRef UiViewControllerGetEngine(UiViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

UiViewRef UiViewControllerGetView(UiViewControllerRef controller) {
  return controller && controller->view.widget ? &controller->view : nullptr;
}

#if defined(_WIN32)
namespace {

// Sees the close that reaches the view: a close the app held back for
// unfinished work (a spreadsheet being saved) never arrives here; the one
// the app sends once that work is done does, and takes the host's window
// with it.
class ViewCloseWatcher : public QObject {
 public:
  explicit ViewCloseWatcher(UiViewController_* controller)
      : QObject(controller->view.widget.data()), controller_(controller) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close && controller_->closingWindow) {
      const HWND window = controller_->closingWindow;
      controller_->closingWindow = nullptr;
      QTimer::singleShot(0, [window] {
        if (::IsWindow(window)) ::DestroyWindow(window);
      });
    }
    return false;
  }

 private:
  UiViewController_* controller_;
};

}  // namespace
#endif

bool UiViewControllerHandleTopLevelWindowProc(UiViewControllerRef controller, UiNativeWindow window,
                                              unsigned int message, uintptr_t, intptr_t,
                                              intptr_t* result) {
#if defined(_WIN32)
  // Closing the host's window closes the app's view first, so that the app
  // can let open screens finish their work (or keep the window open) before
  // the window and the program go.
  if (message == WM_CLOSE && controller && controller->view.widget) {
    QWidget* view = controller->view.widget;
    if (!controller->closeWatcher) {
      controller->closeWatcher = new ViewCloseWatcher(controller);
      view->installEventFilter(controller->closeWatcher);
    }
    controller->closingWindow = static_cast<HWND>(window);
    QTimer::singleShot(0, view, [view] { view->close(); });
    if (result) *result = 0;
    return true;
  }
  return false;
#else
  (void)controller;
  (void)window;
  (void)message;
  (void)result;
  return false;  // window messages are a Windows matter
#endif
}

void UiViewControllerForceRedraw(UiViewControllerRef controller) {
  if (!controller || !controller->view.widget) return;
  controller->view.widget->update();
  scheduleFrame(controller);
}

UiNativeWindow UiViewGetNativeWindow(UiViewRef view) {
#if defined(_WIN32)
  // The host makes the view's window a child of its own and keeps it the
  // size of its client area: a frameless native window with the child style,
  // shown once the host has placed it.
  QWidget* widget = view ? view->widget.data() : nullptr;
  if (!widget) return nullptr;
  if (!widget->testAttribute(Qt::WA_WState_Created)) {
    widget->setWindowFlags(Qt::FramelessWindowHint);
    widget->setAttribute(Qt::WA_NativeWindow);
    const HWND window = reinterpret_cast<HWND>(widget->winId());
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE,
                        (style & ~LONG_PTR(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD);
    QTimer::singleShot(0, widget, [widget] { widget->show(); });
  }
  return reinterpret_cast<HWND>(widget->winId());
#else
  return view ? static_cast<QWidget*>(view->widget.data()) : nullptr;
#endif
}

unsigned int UiGetDpiForMonitor(UiNativeMonitor monitor) {
#if defined(_WIN32)
  // On Windows the host passes a monitor handle, before the application
  // (and its screens) may exist: the system answers for it.
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor = [] {
    return reinterpret_cast<GetDpiForMonitorFunction>(
        QLibrary::resolve(QStringLiteral("shcore"), "GetDpiForMonitor"));
  }();
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  UINT dpiX = 96, dpiY = 96;
  if (!monitor || !getDpiForMonitor ||
      FAILED(getDpiForMonitor(static_cast<HMONITOR>(monitor), kEffectiveDpi, &dpiX, &dpiY)) ||
      dpiX == 0)
    return 96;
  return dpiX;
#else
  QScreen* screen = monitor ? static_cast<QScreen*>(monitor) : QGuiApplication::primaryScreen();
  if (!screen) return 96;
  const qreal dpi = screen->logicalDotsPerInch() * screen->devicePixelRatio();
  return dpi > 0 ? unsigned(dpi + 0.5) : 96;
#endif
}

void UiResyncOutputStreams(void) {
  std::fflush(stdout);
  std::fflush(stderr);
}

UiMessengerRef UiPluginRegistrarGetMessenger(UiPluginRegistrarRef registrar) {
  return registrar ? ui::internal::messenger() : nullptr;
}

UiViewRef UiPluginRegistrarGetView(UiPluginRegistrarRef registrar) {
  return registrar && g_controller ? &g_controller->view : nullptr;
}

void UiPluginRegistrarSetDestructionHandler(UiPluginRegistrarRef registrar,
                                            UiPluginRegistrarDestructionCallback callback) {
  if (registrar) registrar->onDestroy = callback;
}

UiTextureRegistrarRef UiPluginRegistrarGetTextureRegistrar(UiPluginRegistrarRef registrar) {
  return registrar && g_engine ? &g_engine->textures : nullptr;
}

int64_t UiTextureRegistrarRegisterExternalTexture(UiTextureRegistrarRef registrar,
                                                  const UiTextureInfo* info) {
  if (!registrar || !info || !info->copy_pixel_buffer) return -1;
  const int64_t id = registrar->nextId++;
  registrar->textures.insert(id, *info);
  return id;
}

void UiTextureRegistrarUnregisterExternalTexture(UiTextureRegistrarRef registrar,
                                                 int64_t texture_id,
                                                 UiTextureUnregisteredCallback callback,
                                                 void* user_data) {
  if (registrar) registrar->textures.remove(texture_id);
  if (callback) callback(user_data);
}

bool UiTextureRegistrarMarkExternalTextureFrameAvailable(UiTextureRegistrarRef registrar,
                                                         int64_t texture_id) {
  return registrar && registrar->textures.contains(texture_id);
}

}  // extern "C"
