/*
 * Wraps the cloud core and cloud authentication channels as static coroutine calls that keep no
 * state of their own; the session lives on the native side. Each call packs its arguments into a
 * CBOR map, awaits callPlatform, and turns the reply into a CloudUser, a token or nothing.
 * initializeApp must send "initializeCore" before "initializeApp", and it awaits the first before
 * sending the second.
 */
#include "services/platform/cloud_auth.h"

#include "utils/app_settings.h"
#include "utils/channel_call.h"
#include "utils/secret_mask.h"

namespace vexo {
namespace {

// Built on the first call and shared by every later one; C++ makes this function-local static's
// initialisation thread-safe.
const ui::MethodChannel& coreChannel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/cloud_core"));
  return c;
}

const ui::MethodChannel& authChannel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/cloud_auth"));
  return c;
}

}  // namespace

// Any reply that is not a map, a null for instance, gives nothing. A map without "uid" or "email"
// still gives a user, with empty texts for the missing fields.
std::optional<CloudUser> CloudUser::fromCbor(const QCborValue& value) {
  if (!value.isMap()) return std::nullopt;
  const QCborMap map = value.toMap();
  return CloudUser{map.value(QStringLiteral("uid")).toString(),
                   map.value(QStringLiteral("email")).toString()};
}

QCoro::Task<void> CloudAuth::initializeApp() {
  namespace k = settings_keys;
  const AppSettings& s = AppSettings::instance();
  // (Built outside the co_await expressions: GCC 12 mis-compiles braced
  // initialiser lists there.)
  QCborMap options;
  // Pairs of option name and settings key. Every entry is sent, including one whose setting is
  // unset, with whatever the settings give for it.
  const std::pair<const char*, const char*> fields[] = {
      {"apiKey", k::kFirebaseApiKey},
      {"appId", k::kFirebaseAppId},
      {"messagingSenderId", k::kFirebaseMessagingSenderId},
      {"projectId", k::kFirebaseProjectId},
      {"authDomain", k::kFirebaseAuthDomain},
      {"databaseURL", k::kDatabaseUrl},
      {"storageBucket", k::kStorageBucket},
      {"measurementId", k::kFirebaseMeasurementId},
      // Where the services live (the SDK's own hosts otherwise).
      {"identityOrigin", k::kIdentityOrigin},
      {"tokenOrigin", k::kTokenOrigin},
      {"storageOrigin", k::kStorageOrigin},
  };
  for (const auto& [name, key] : fields)
    options.insert(QString::fromLatin1(name), s.value(QString::fromLatin1(key)));
  QCborMap args;
  args.insert(QStringLiteral("options"), options);
  // Awaited one after the other. If "initializeCore" throws, "initializeApp" is never sent.
  co_await callPlatform(coreChannel(), QStringLiteral("initializeCore"));
  co_await callPlatform(coreChannel(), QStringLiteral("initializeApp"), args);
}

// No signed-in user comes back as nothing, because fromCbor rejects any non-map reply.
QCoro::Task<std::optional<CloudUser>> CloudAuth::currentUser() {
  co_return CloudUser::fromCbor(
      co_await callPlatform(authChannel(), QStringLiteral("currentUser")));
}

QCoro::Task<CloudUser> CloudAuth::signInWithEmailAndPassword(const QString& email,
                                                             const QString& password) {
  QCborMap args;
  args.insert(QStringLiteral("email"), email);
  args.insert(QStringLiteral("password"), password);
  const QCborValue reply =
      co_await callPlatform(authChannel(), QStringLiteral("signInWithEmailAndPassword"), args);
  auto user = CloudUser::fromCbor(reply);
  // Unlike currentUser, a reply that is not a map is an error here, because the caller is promised
  // a user.
  if (!user) throw PlatformException(QStringLiteral("bad_reply"), QStringLiteral("No user"));
  co_return *user;
}

QCoro::Task<void> CloudAuth::signOut() {
  co_await callPlatform(authChannel(), QStringLiteral("signOut"));
}

QCoro::Task<void> CloudAuth::sendPasswordResetEmail(const QString& email) {
  QCborMap args;
  args.insert(QStringLiteral("email"), email);
  co_await callPlatform(authChannel(), QStringLiteral("sendPasswordResetEmail"), args);
}

// forceRefresh true asks the plug-in for a new token even when the current one is not about to
// expire.
QCoro::Task<QString> CloudAuth::idToken(bool forceRefresh) {
  QCborMap args;
  args.insert(QStringLiteral("forceRefresh"), forceRefresh);
  const QCborValue reply = co_await callPlatform(authChannel(), QStringLiteral("getIdToken"), args);
  // Every token this method returns is first handed to secrets::remember. A non-string reply gives
  // an empty text.
  secrets::remember(reply.toString());
  co_return reply.toString();
}

}  // namespace vexo
