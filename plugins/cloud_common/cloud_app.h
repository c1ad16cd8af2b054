// The default cloud app of the process: the options the app initialised it
// with, and the link between the authentication and the storage plug-ins
// (storage asks authentication for the signed-in user's ID token).
#pragma once

#include <QCborMap>
#include <QString>
#include <functional>
#include <optional>

namespace vexo::cloud {

struct CloudOptions {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString authDomain;
  QString databaseUrl;
  QString storageBucket;
  QString measurementId;
  // Origins of the identity, token and storage services, each
  // "scheme://host[:port]" with an optional path prefix and no trailing "/";
  // the services' paths ("/v1/...", "/v0/b/...") are joined under them.
  QString identityOrigin;
  QString tokenOrigin;
  QString storageOrigin;
};

class CloudApp {
 public:
  static constexpr char kDefaultName[] = "[DEFAULT]";

  // Reads the options map the app sends (JSON-typed values, checked against
  // the options schema). Throws CloudError "invalid-options" when the map is
  // malformed, when apiKey, projectId or one of the three origins is missing,
  // or when an origin is not http(s) or sends in clear text to another host
  // than this machine.
  static CloudOptions parseOptions(const QCborMap& options);

  // Makes `options` the default app's (again).
  static void configure(const CloudOptions& options);
  // The default app's options; throws CloudError "no-app" before configure().
  static CloudOptions options();
  static bool isConfigured();

  // The signed-in user's ID token, refreshed when forced or about to expire;
  // none when nobody is signed in. May block on the network: call it from a
  // worker. Throws CloudError when a needed refresh fails.
  using TokenProvider = std::function<std::optional<QString>(bool forceRefresh)>;
  static void setTokenProvider(TokenProvider provider);
  static std::optional<QString> idToken(bool forceRefresh = false);

  // The PEM list of roots that the kit's HTTPS trusts, and nothing else (no
  // system store). By default the list shipped with the app
  // ("asstes/certs/cacert.pem" in the engine's asset folder); setCaFile puts
  // another in its place (empty: the default again). Without an engine and
  // without a set list there is none, and every HTTPS exchange fails.
  static void setCaFile(const QString& path);
  static QString caFile();
};

}  // namespace vexo::cloud
