// Vexo's program on Linux: one window around the engine's view, the native
// plug-ins registered in their fixed order, shown once the first frame is drawn.
#include <ui_engine/ui_engine.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string>
#include <vector>

namespace {

QElapsedTimer g_sinceStart;

// Start-up facts on standard output, for the host's tests and benchmarks.
bool trace() { return qEnvironmentVariableIsSet("VEXO_HOST_TRACE"); }

struct PluginEntry {
  const char* registrarName;
  void (*registerWith)(UiPluginRegistrarRef);
};

// The registration order is fixed; plug-ins not built on this platform are absent.
const std::vector<PluginEntry>& plugins() {
  static const std::vector<PluginEntry> list = {
#ifdef VEXO_HAS_NetworkStatusPlugin
      {"NetworkStatusPlugin", NetworkStatusPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_FileDialogsPlugin
      {"FileDialogsPlugin", FileDialogsPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_CloudAuthPlugin
      {"CloudAuthPlugin", CloudAuthPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_CloudCorePlugin
      {"CloudCorePlugin", CloudCorePluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_CloudStoragePlugin
      {"CloudStoragePlugin", CloudStoragePluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_SecretStorePlugin
      {"SecretStorePlugin", SecretStorePluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_PdfRenderPlugin
      {"PdfRenderPlugin", PdfRenderPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_PermissionsPlugin
      {"PermissionsPlugin", PermissionsPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_AudioRecorderPlugin
      {"AudioRecorderPlugin", AudioRecorderPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_SharePlugin
      {"SharePlugin", SharePluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_SqliteLibraryPlugin
      {"SqliteLibraryPlugin", SqliteLibraryPluginRegisterWithRegistrar},
#endif
#ifdef VEXO_HAS_BrowserLaunchPlugin
      {"BrowserLaunchPlugin", BrowserLaunchPluginRegisterWithRegistrar},
#endif
  };
  return list;
}

void registerAllPlugins(UiEngineRef engine) {
  for (const PluginEntry& plugin : plugins()) {
    plugin.registerWith(UiEngineGetPluginRegistrar(engine, plugin.registrarName));
    if (trace()) std::printf("[host] registered %s\n", plugin.registrarName);
  }
}

// The top-level window; owns the view controller, which owns the engine.
class EngineWindow : public QWidget {
 public:
  explicit EngineWindow(const UiEngineProject& project) : project_(project) {}
  ~EngineWindow() override { releaseController(); }

  bool create(const QString& title, int x, int y, int width, int height) {
    setWindowTitle(title);
    // Scale by the DPI of the screen nearest the unscaled origin, truncating.
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const double scale = UiGetDpiForMonitor(screen) / 96.0;
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const int px = int(x * scale), py = int(y * scale);
    const int pw = int(width * scale), ph = int(height * scale);
    setGeometry(int(px / ratio), int(py / ratio), int(pw / ratio), int(ph / ratio));

    if (trace())
      std::printf("[host] window \"%s\" at %d,%d size %dx%d visible=%d\n",
                  qPrintable(windowTitle()), px, py, pw, ph, int(isVisible()));
    controller_ = UiViewControllerCreate(pw, ph, engineFor(project_));
    if (!controller_) return false;
    UiEngineRef engine = UiViewControllerGetEngine(controller_);
    UiViewRef view = UiViewControllerGetView(controller_);
    if (!engine || !view) return false;
    registerAllPlugins(engine);
    attachContent(static_cast<QWidget*>(UiViewGetNativeWindow(view)));
    UiEngineSetNextFrameCallback(engine, &EngineWindow::showOnFirstFrame, this);
    UiViewControllerForceRedraw(controller_);
    return true;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    releaseController();
    event->accept();
  }

 private:
  static UiEngineRef engineFor(const UiEngineProject& project) { return UiEngineCreate(&project); }

  void attachContent(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    content->setFocus();
  }

  static void showOnFirstFrame(void* data) {
    auto* self = static_cast<EngineWindow*>(data);
    self->setWindowState(Qt::WindowNoState);
    self->show();
    if (trace())
      std::printf("[host] first frame after %lld ms visible=%d state=%d\n", g_sinceStart.elapsed(),
                  int(self->isVisible()), int(self->windowState()));
    std::fflush(stdout);
    // The icon goes to the window system once the window's first pixels
    // have: a large property that the first frame does not need.
    self->setIconAfterFirstPaint();
    if (qEnvironmentVariableIsSet("VEXO_EXIT_AFTER_FIRST_FRAME"))
      QTimer::singleShot(0, self, [self] { self->close(); });
  }

  void setIconAfterFirstPaint() {
    QWindow* window = windowHandle();
    if (!window) return setIcon();
    window->installEventFilter(this);
    // A window that is never exposed (minimised at once) gets it all the same.
    QTimer::singleShot(1000, this, [this] { setIcon(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The expose is painted and flushed before the next turn of the loop.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
      QTimer::singleShot(0, this, [this] { setIcon(); });
    return QWidget::eventFilter(watched, event);
  }

  void setIcon() {
    if (iconSet_) return;
    iconSet_ = true;
    if (QWindow* window = windowHandle()) window->removeEventFilter(this);
    // Read as the PNG it is: a reader left to guess would load every image
    // format plug-in to ask it first.
    QImageReader reader(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/data/ui_assets/asstes/icons/vexologo.png"),
                        "png");
    reader.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(reader.read())));
  }

  void releaseController() {
    if (!controller_) return;
    UiViewControllerRef controller = controller_;
    controller_ = nullptr;
    UiViewControllerDestroy(controller);
  }

  UiEngineProject project_;
  UiViewControllerRef controller_ = nullptr;
  bool iconSet_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  g_sinceStart.start();
  // The arguments the app gets: the command line without the program name.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<const char*> argumentPointers;
  for (const std::string& a : arguments) argumentPointers.push_back(a.c_str());

  QApplication application(argc, argv);
  if (trace()) {
    std::printf("[host] arguments %zu:", arguments.size());
    for (const std::string& a : arguments) std::printf(" [%s]", a.c_str());
    std::printf("\n");
  }
  application.setQuitOnLastWindowClosed(true);

  UiEngineProject project{};
  project.struct_size = sizeof(UiEngineProject);
  project.assets_path = "data/ui_assets";
  project.icu_data_path = "data/icudtl.dat";
  project.app_library_path = "data/app.so";
  project.entrypoint = "";
  project.entrypoint_argc = int(argumentPointers.size());
  project.entrypoint_argv = argumentPointers.data();
  project.gpu_preference = 0;
  project.ui_thread_policy = 0;

  EngineWindow window(project);
  if (!window.create(QStringLiteral("VEXO - Case Vault"), 10, 10, 1280, 720)) return 1;
  return application.exec();
}
