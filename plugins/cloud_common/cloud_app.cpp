/*
 * Holds the process-wide cloud configuration in one mutex-guarded AppState: the parsed options,
 * the token provider the authentication plug-in installs, and an optional CA list path.
 * parseOptions turns the app's CBOR map into JSON, checks it against the options schema and
 * validates each service origin; configure then stores the result, and options() throws until it
 * has. idToken copies the provider out under the lock and calls it afterwards, so a provider
 * blocking on the network holds up no other reader. caFile prefers a set path and falls back to
 * the shipped list.
 */
#include "cloud_common/cloud_app.h"

#include <ui_engine/ui_channels.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <mutex>

#include "cloud_common/app_options_generated.h"
#include "cloud_common/app_options_schema.h"
#include "cloud_common/cloud_error.h"
#include "cloud_common/json_document.h"

namespace vexo::cloud {
namespace {

struct AppState {
  std::mutex mutex;
  std::optional<CloudOptions> options;
  CloudApp::TokenProvider tokenProvider;
  QString caFile;
};

AppState& state() {
  static AppState* s = new AppState;  // lives for the process; workers may read it late
  return *s;
}

QString text(const flatbuffers::String* s) {
  // An absent field gives an empty string; passing the size reads the whole string even if it
  // holds a NUL byte.
  return s ? QString::fromUtf8(s->c_str(), qsizetype(s->size())) : QString();
}

// localhost, 127.0.0.0/8 or ::1.
bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  if (host == QLatin1String("::1")) return true;
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4 || parts.first() != QLatin1String("127")) return false;
  for (const QString& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || value < 0 || value > 255) return false;
  }
  return true;
}

// "scheme://host[:port][/prefix]" without a trailing "/"; throws when unusable.
// A prefix (a gateway, or a local service that serves each API under a path
// of its own) is kept as given: the kit's paths are joined under it.
QString checkedOrigin(const QString& name, const QString& value) {
  QString origin = value.trimmed();
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  const QUrl url(origin, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
      !url.userInfo().isEmpty() ||
      (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    throw CloudError(QStringLiteral("invalid-options"),
                     QStringLiteral("The option %1 is not an http(s) origin.").arg(name));
  // Passwords and tokens travel to these origins: clear text only on this machine.
  if (scheme == QLatin1String("http") && !isLoopback(url.host()))
    throw CloudError(QStringLiteral("invalid-options"),
                     QStringLiteral("The option %1 must use https.").arg(name));
  // The trimmed text is returned rather than the QUrl's rendering, so a prefix keeps its exact
  // spelling.
  return origin;
}

// The certificate list shipped in the engine's asset folder; none without an engine.
QString shippedCaFile() {
  const QString assets = ui::assetsPath();
  // An empty result means there is no CA list.
  if (assets.isEmpty()) return {};
  return assets + QStringLiteral("/asstes/certs/cacert.pem");
}

}  // namespace

CloudOptions CloudApp::parseOptions(const QCborMap& options) {
  // The map is turned into compact JSON because the schema parser reads JSON text.
  const QByteArray json = QJsonDocument(options.toJsonObject()).toJson(QJsonDocument::Compact);
  QString error;
  auto doc = JsonDocument::parse(schema_text::k_app_options, "AppOptions", json, &error);
  if (!doc)
    throw CloudError(QStringLiteral("invalid-options"),
                     QStringLiteral("The cloud options are malformed: ") + error);
  const auto* o = doc->root<fb::AppOptions>();
  CloudOptions parsed;
  // Only apiKey, projectId and storageBucket are trimmed; the rest are stored as sent, and a blank
  // apiKey or projectId counts as missing below.
  parsed.apiKey = text(o->apiKey()).trimmed();
  parsed.appId = text(o->appId());
  parsed.messagingSenderId = text(o->messagingSenderId());
  parsed.projectId = text(o->projectId()).trimmed();
  parsed.authDomain = text(o->authDomain());
  parsed.databaseUrl = text(o->databaseURL());
  parsed.storageBucket = text(o->storageBucket()).trimmed();
  parsed.measurementId = text(o->measurementId());
  // Every missing name is gathered before throwing, so one error lists them all, e.g. "Missing
  // cloud options: apiKey, tokenOrigin".
  QStringList missing;
  if (parsed.apiKey.isEmpty()) missing << QStringLiteral("apiKey");
  if (parsed.projectId.isEmpty()) missing << QStringLiteral("projectId");
  const std::pair<const char*, const flatbuffers::String*> origins[] = {
      {"identityOrigin", o->identityOrigin()},
      {"tokenOrigin", o->tokenOrigin()},
      {"storageOrigin", o->storageOrigin()}};
  for (const auto& [name, value] : origins)
    if (text(value).trimmed().isEmpty()) missing << QString::fromLatin1(name);
  if (!missing.isEmpty())
    throw CloudError(QStringLiteral("invalid-options"), QStringLiteral("Missing cloud options: ") +
                                                            missing.join(QStringLiteral(", ")));
  // Origins are checked only once all are present, in the order identity, token, storage; the
  // first bad one throws.
  parsed.identityOrigin =
      checkedOrigin(QStringLiteral("identityOrigin"), text(o->identityOrigin()));
  parsed.tokenOrigin = checkedOrigin(QStringLiteral("tokenOrigin"), text(o->tokenOrigin()));
  parsed.storageOrigin = checkedOrigin(QStringLiteral("storageOrigin"), text(o->storageOrigin()));
  return parsed;
}

void CloudApp::configure(const CloudOptions& options) {
  std::lock_guard lock(state().mutex);
  // Replaces any earlier options wholesale; callers that already copied the old options keep them.
  state().options = options;
}

CloudOptions CloudApp::options() {
  std::lock_guard lock(state().mutex);
  if (!state().options)
    throw CloudError(
        QStringLiteral("no-app"),
        QStringLiteral("No cloud app '[DEFAULT]' has been created: call initializeApp."));
  // Returned by value so callers keep a consistent copy after the lock is released.
  return *state().options;
}

bool CloudApp::isConfigured() {
  std::lock_guard lock(state().mutex);
  return state().options.has_value();
}

void CloudApp::setTokenProvider(TokenProvider provider) {
  std::lock_guard lock(state().mutex);
  state().tokenProvider = std::move(provider);
}

std::optional<QString> CloudApp::idToken(bool forceRefresh) {
  TokenProvider provider;
  {
    std::lock_guard lock(state().mutex);
    provider = state().tokenProvider;
  }
  // Copied out so the lock is not held while the provider runs; with no provider installed there
  // is no token.
  if (!provider) return std::nullopt;
  return provider(forceRefresh);
}

void CloudApp::setCaFile(const QString& path) {
  std::lock_guard lock(state().mutex);
  // An empty path brings back the shipped default, since caFile returns only a non-empty set path.
  state().caFile = path;
}

QString CloudApp::caFile() {
  {
    std::lock_guard lock(state().mutex);
    if (!state().caFile.isEmpty()) return state().caFile;
  }
  // Recomputed on each call from the engine's current asset folder.
  return shippedCaFile();
}

}  // namespace vexo::cloud
