// CloudAuthPlugin: e-mail and password authentication of the default cloud
// app. Channel "vexo/cloud_auth":
//   currentUser                          -> {uid, email} | null
//   signInWithEmailAndPassword {email, password} -> {uid, email}
//   signOut                              -> null
//   sendPasswordResetEmail {email}       -> null
//   getIdToken {forceRefresh}            -> text; error "no-current-user" when signed out
// Events, each {uid, email} | null, the current value first on listen:
//   "vexo/cloud_auth/auth_state" at every sign-in and sign-out,
//   "vexo/cloud_auth/id_token" also at every new ID token.
// Errors carry a stable code ("user-not-found", "wrong-password",
// "invalid-credential", "invalid-email", "user-disabled", "too-many-requests",
// "network-request-failed", "invalid-api-key", "no-app", ...) and the
// identity service's message.
#include <plugin_channel.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <mutex>

#include "auth_session.h"
#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_channel.h"
#include "cloud_common/cloud_error.h"

namespace {

using vexo::cloud::AuthSession;
using vexo::cloud::CloudError;
using vexo::cloud::SessionUser;
using vexo::plugin::EventSink;
using vexo::plugin::MethodResult;

QCborValue userValue(const std::optional<SessionUser>& user) {
  if (!user) return QCborValue(QCborValue::Null);
  QCborMap map;
  map.insert(QStringLiteral("uid"), user->uid);
  map.insert(QStringLiteral("email"), user->email);
  return map;
}

struct Sinks {
  std::mutex mutex;
  std::shared_ptr<EventSink> authState;
  std::shared_ptr<EventSink> idToken;
};

Sinks& sinks() {
  static Sinks* s = new Sinks;  // lives for the process
  return *s;
}

void listenOn(UiPluginRegistrarRef registrar, const char* channel,
              std::shared_ptr<EventSink> Sinks::*slot) {
  vexo::plugin::setStreamHandler(
      registrar, channel,
      {[slot](const QCborValue&, std::shared_ptr<EventSink> sink) {
         {
           std::lock_guard lock(sinks().mutex);
           sinks().*slot = sink;
         }
         AuthSession::instance().withCurrentUser(
             [&sink](const std::optional<SessionUser>& user) { sink->success(userValue(user)); });
       },
       [slot] {
         std::lock_guard lock(sinks().mutex);
         sinks().*slot = nullptr;
       }});
}

QString textArg(const QCborValue& args, const char* name) {
  return args.toMap().value(QString::fromLatin1(name)).toString();
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  AuthSession& session = AuthSession::instance();
  if (method == QLatin1String("currentUser")) {
    result->success(userValue(session.currentUser()));
  } else if (method == QLatin1String("signInWithEmailAndPassword")) {
    const QString email = textArg(args, "email");
    const QString password = textArg(args, "password");
    vexo::cloud::answerInBackground(std::move(result), [email, password]() -> QCborValue {
      return userValue(AuthSession::instance().signIn(email, password));
    });
  } else if (method == QLatin1String("signOut")) {
    session.signOut();
    result->success();
  } else if (method == QLatin1String("sendPasswordResetEmail")) {
    const QString email = textArg(args, "email");
    vexo::cloud::answerInBackground(std::move(result), [email]() -> QCborValue {
      AuthSession::instance().sendPasswordResetEmail(email);
      return {};
    });
  } else if (method == QLatin1String("getIdToken")) {
    const bool force = args.toMap().value(QStringLiteral("forceRefresh")).toBool();
    vexo::cloud::answerInBackground(std::move(result), [force]() -> QCborValue {
      const std::optional<QString> token = AuthSession::instance().idToken(force);
      if (!token)
        throw CloudError(QStringLiteral("no-current-user"),
                         QStringLiteral("No user is currently signed in."));
      return *token;
    });
  } else {
    result->notImplemented();
  }
}

}  // namespace

void CloudAuthPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  AuthSession::instance().setListener(
      [](AuthSession::Change change, const std::optional<SessionUser>& user) {
        std::shared_ptr<EventSink> sink;
        {
          std::lock_guard lock(sinks().mutex);
          sink = change == AuthSession::Change::AuthState ? sinks().authState : sinks().idToken;
        }
        if (sink) sink->success(userValue(user));
      });
  // Storage requests carry the signed-in user's token.
  vexo::cloud::CloudApp::setTokenProvider(
      [](bool forceRefresh) { return AuthSession::instance().idToken(forceRefresh); });
  vexo::plugin::setMethodHandler(registrar, "vexo/cloud_auth", &handle);
  listenOn(registrar, "vexo/cloud_auth/auth_state", &Sinks::authState);
  listenOn(registrar, "vexo/cloud_auth/id_token", &Sinks::idToken);
}
