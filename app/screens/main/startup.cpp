#include "main/startup.h"

#include <ui_engine/ui_app.h>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "controller/preview_files.h"
#include "controller/session.h"
#include "controls/first_frame.h"
#include "main/my_app.h"
#include "services/api/network_manager.h"
#include "services/api/networking.h"
#include "services/auth/desktop_firebase_session.h"
#include "services/media/audio_playback_module.h"
#include "services/platform/cloud_auth.h"
#include "services/platform/sqlite_library.h"
#include "utils/app_settings.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/secure_origin.h"
#include "utils/trusted_network.h"

namespace vexo::startup {

bool installCaBundle(const QString& pemPath) { return tls::installCaBundle(pemPath); }

QString resolveApiBaseUrl(const QString& setting) {
  return setting.endsWith(QLatin1Char('/')) ? setting : setting + QLatin1Char('/');
}

namespace {

// The SQLite engine, loaded with its plug-in's work library at this first
// call.
QCoro::Task<void> prepareSqlite() {
  try {
    co_await SqliteLibrary::initialize();
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("SQLite init failed: ") + describeFailure(e));
  }
}

}  // namespace

QCoro::Task<void> main() {
  // 0. Every line of the process, the plug-ins' and Qt's own included,
  // passes the one masking handler and shows its area.
  installLogHandler();
  // Start-up does what the first screen (the splash: the logo) draws and
  // nothing more; what it does not draw waits for it (see the end). Qt
  // Multimedia comes with the audio player's first load (from the module
  // beside the app library) or the recorder's first call, which choose the
  // media back end then (media_backend).
  audio_playback::setModuleFolder(ui::dataPath());
  // 1-2. The toolkit is bound by the engine; fonts come from the bundle only
  // (registered after the first frame, which draws no text: the first
  // screen with text waits for them, see routes).
  bundled_fonts::useFolder(assets::path(QStringLiteral("asstes/fonts")));
  // 3. The trusted certificate list: parsed when the first encrypted request
  // of any of the app's HTTP clients goes out, and in force before it does
  // (http::send, TrustedNetworkAccessManager).
  tls::useCaBundle(assets::path(QStringLiteral("asstes/certs/cacert.pem")));
  // 4. The SQLite engine: prepared once the first frame is shown (see the
  // end); the app itself opens no database.
  // 5. The cloud app; its native session is restored once the first frame
  // is shown (see the end: it reads the secret store and may sign in over
  // the network), and the main view waits for that.
  bool cloudApp = false;
  try {
    co_await CloudAuth::initializeApp();
    cloudApp = true;
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Firebase init skipped/failed: ") + describeFailure(e));
  }
  // 6. The preferences store, held for the process.
  Session::loadStored();
  // 7.
  log(lcApp(), QStringLiteral("Init Operating System: true"));
  log(lcApp(), QStringLiteral("INSIDE DESKTOP"));
  // 8. The backend client (the stored token is read by the splash once its
  // first frame is shown, or by the first request).
  const QString baseUrl =
      resolveApiBaseUrl(AppSettings::instance().value(settings_keys::kBackendBaseUrl));
  // The backend and identity clients carry tokens and passwords: they refuse
  // every request to an address that is neither https nor this machine; say
  // why at once.
  const std::pair<const char*, QString> secretCarriers[] = {
      {settings_keys::kBackendBaseUrl, baseUrl},
      {settings_keys::kIdentityOrigin,
       AppSettings::instance().value(settings_keys::kIdentityOrigin)},
      {settings_keys::kTokenOrigin, AppSettings::instance().value(settings_keys::kTokenOrigin)},
  };
  for (const auto& [key, address] : secretCarriers) {
    if (address.isEmpty()) continue;
    const QString insecure = secure_origin::problem(QUrl(address), QString::fromLatin1(key));
    if (!insecure.isEmpty()) log(lcApp(), QStringLiteral("error: ") + insecure);
  }
  // A service without an address cannot be reached at all: say which setting
  // is missing and where the practice sets it.
  for (const QString& key : AppSettings::instance().missingServiceSettings())
    log(lcApp(), QStringLiteral("error: The setting %1 is not set; set it in %2 or as "
                                "the environment variable VEXO_%3")
                     .arg(key, AppSettings::userFile(), key.toUpper()));
  NetworkManager* manager = co_await networking::getAuthNetworkManager(baseUrl);
  // 9. The root.
  static MyApp* root = nullptr;
  root = new MyApp(manager);
  ui::Navigator* navigator = root->run();
  // Once the first screen is on the screen: the native cloud session, the
  // fonts, the preview copies of cloud files that earlier runs left (this
  // run's copies are made later and stay) and the SQLite engine.
  first_frame::after(navigator->top(), [cloudApp] {
    if (cloudApp) DesktopFirebaseSession::startRestore();
    bundled_fonts::startRegistering();
    (void)QtConcurrent::run(preview_files::removeEarlierCopies);
    prepareSqlite();
  });
}

}  // namespace vexo::startup
