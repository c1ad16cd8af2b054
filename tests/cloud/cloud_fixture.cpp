/*
 * Shared helpers for the cloud tests. registerCloudPlugins hands the authentication, core and
 * storage plug-ins to the UI test registrar. applyCloudSettings writes the settings into process
 * environment variables and then makes AppSettings reload, so the variables must be set before the
 * reload. initializeCloudApp applies settings and then awaits CloudAuth::initializeApp, so the app
 * starts from the new values. EventRecorder appends every value a named event channel emits.
 * MessageCapture installs a process-wide Qt message handler that stores each message in a
 * mutex-guarded list and passes it on to the handler it replaced.
 */
#include "cloud_fixture.h"

#include <vexo_plugins/registrants.h>

#include <mutex>

#include "services/platform/cloud_auth.h"
#include "support/test_support.h"
#include "utils/app_settings.h"

namespace vexo::test {

void registerCloudPlugins() {
  // A plain static flag: a second call in the same process returns before registering any plug-in
  // a second time.
  static bool registered = false;
  if (registered) return;
  registered = true;
  CloudAuthPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudAuthPlugin"));
  CloudCorePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudCorePlugin"));
  CloudStoragePluginRegisterWithRegistrar(ui::testing::pluginRegistrar("CloudStoragePlugin"));
}

void applyCloudSettings(const CloudSettings& s) {
  qputenv("VEXO_FIREBASE_API_KEY", s.apiKey.toUtf8());
  qputenv("VEXO_FIREBASE_PROJECT_ID", s.projectId.toUtf8());
  qputenv("VEXO_IDENTITY_ORIGIN", s.identityOrigin.toUtf8());
  // An empty token origin falls back to the identity origin, so settings that name only
  // identityOrigin send token refreshes to the same server.
  qputenv("VEXO_TOKEN_ORIGIN",
          (s.tokenOrigin.isEmpty() ? s.identityOrigin : s.tokenOrigin).toUtf8());
  qputenv("VEXO_STORAGE_ORIGIN", s.storageOrigin.toUtf8());
  qputenv("VEXO_STORAGE_BUCKET", s.storageBucket.toUtf8());
  AppSettings::instance().reload();
}

void initializeCloudApp(const CloudSettings& settings) {
  applyCloudSettings(settings);
  await(CloudAuth::initializeApp());
}

EventRecorder::EventRecorder(const QString& channel)
    : channel_(std::make_unique<ui::EventChannel>(channel)) {
  // The lambda captures this, so an event delivered after the recorder is destroyed must not reach
  // it; the channel is owned by the recorder and dies with it.
  QObject::connect(channel_.get(), &ui::EventChannel::event,
                   [this](const QCborValue& value) { events_.append(value); });
  channel_->listen();
}

namespace {
std::mutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    std::lock_guard lock(g_mutex);
    g_lines.append(message);
  }
  // The previous handler still receives each message, so console output continues while capturing.
  if (g_previous) g_previous(type, context, message);
}
}  // namespace

MessageCapture::MessageCapture() {
  std::lock_guard lock(g_mutex);
  g_lines.clear();
  // The handler is process-wide: a second live capture would replace this one, and its destructor
  // would restore this handler rather than Qt's.
  g_previous = qInstallMessageHandler(collect);
}

MessageCapture::~MessageCapture() { qInstallMessageHandler(g_previous); }

QStringList MessageCapture::lines() const {
  std::lock_guard lock(g_mutex);
  return g_lines;
}

}  // namespace vexo::test
