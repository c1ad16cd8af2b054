#include "main/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "controller/preview_files.h"
#include "controller/session.h"
#include "main/my_app.h"
#include "services/api/network_manager.h"
#include "services/api/networking.h"
#include "services/auth/desktop_firebase_session.h"
#include "services/media/media_backend.h"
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

QCoro::Task<void> main() {
  // Qt loads its media back end with the first multimedia object: the
  // choice is made first, among the back ends installed beside Qt.
  media_backend::ensureChosen();
  // Preview copies of cloud files left by earlier runs go; this run's
  // copies are made later and stay.
  (void)QtConcurrent::run(preview_files::removeEarlierCopies);
  // 1-2. The toolkit is bound by the engine; fonts come from the bundle only
  // (registered on a worker; the splash draws no text, so its first frame
  // does not wait for them: the first screen with text does, see routes).
  bundled_fonts::startRegistering(assets::path(QStringLiteral("asstes/fonts")));
  // 3. The trusted certificate list: parsed when the first encrypted request
  // of any of the app's HTTP clients goes out, and in force before it does
  // (http::send, TrustedNetworkAccessManager).
  tls::useCaBundle(assets::path(QStringLiteral("asstes/certs/cacert.pem")));
  // 4. The SQLite engine.
  try {
    co_await SqliteLibrary::initialize();
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][sqlite] init failed: ") + describeFailure(e));
  }
  // 5. The cloud app and the native session.
  try {
    co_await CloudAuth::initializeApp();
    co_await DesktopFirebaseSession::restoreIfNeeded();
  } catch (const std::exception& e) {
    log(QStringLiteral("Firebase init skipped/failed: ") + describeFailure(e));
  }
  // 6. The preferences store, held for the process.
  Session::loadStored();
  // 7.
  log(QStringLiteral("Init Operating System: true"));
  log(QStringLiteral("INSIDE DESKTOP"));
  // 8. The backend client; building it loads the stored token.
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
    if (!insecure.isEmpty()) log(QStringLiteral("[VEXO][startup] error: ") + insecure);
  }
  // A service without an address cannot be reached at all: say which setting
  // is missing and where the practice sets it.
  for (const QString& key : AppSettings::instance().missingServiceSettings())
    log(QStringLiteral("[VEXO][startup] error: The setting %1 is not set; set it in %2 or as "
                       "the environment variable VEXO_%3")
            .arg(key, AppSettings::userFile(), key.toUpper()));
  NetworkManager* manager = co_await networking::getAuthNetworkManager(baseUrl);
  // 9. The root.
  static MyApp* root = nullptr;
  root = new MyApp(manager);
  root->run();
}

}  // namespace vexo::startup
