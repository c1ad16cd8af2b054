#include "controller/session.h"

#include <array>
#include <chrono>
#include <coroutine>
#include <memory>

#include "controller/audio_processing_manager.h"
#include "controller/catalog_store.h"
#include "controller/drive_provider.h"
#include "controller/page_state.h"
#include "controller/wifi_sync_session.h"
#include "model/account_records.h"
#include "services/api/firebase_rest_auth.h"
#include "services/api/network_repository.h"
#include "services/auth/auth_session.h"
#include "services/auth/desktop_firebase_session.h"
#include "services/auth/token_store.h"
#include "services/platform/cloud_auth.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/pending_work.h"
#include "utils/shared_preferences.h"

namespace vexo {

namespace {

// How long a logout waits for open screens to finish their work (the time
// the user takes to answer a question does not count), and a forced logout
// for them to save it.
constexpr std::chrono::seconds kLogoutWorkLimit{30};
constexpr std::chrono::seconds kForcedLogoutWorkLimit{15};

bool wanted(const Session::StillWanted& stillWanted) { return !stillWanted || stillWanted(); }

}  // namespace

// ---- Signing in and up -----------------------------------------------------------

QCoro::Task<bool> Session::hasStoredSession() {
  log(lcApp(), QStringLiteral("Firebase Auth user ID"));
  try {
    co_await TokenStore::instance().hydrate();
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("token not readable: ") + describeFailure(e));
  }
  SharedPreferences& prefs = SharedPreferences::instance();
  const bool loggedIn = prefs.getBool(QString::fromLatin1(prefs::kLoggedIn)).value_or(false);
  const auto doctorId = prefs.getInt(QString::fromLatin1(prefs::kDoctorId));
  const auto& token = TokenStore::instance().token();
  const qsizetype tokenLength = token ? token->size() : 0;
  log(lcApp(), QStringLiteral("logged_in: %1")
                   .arg(loggedIn ? QStringLiteral("true") : QStringLiteral("false")));
  log(lcApp(), QStringLiteral("doctorId: %1")
                   .arg(doctorId ? QString::number(*doctorId) : QStringLiteral("null")));
  const bool complete = loggedIn && doctorId.has_value() && tokenLength > 0;
  if (complete) log(lcApp(), QStringLiteral("User already logged in"));
  co_return complete;
}

QCoro::Task<void> Session::cloudSessionRestored() { co_await DesktopFirebaseSession::restored(); }

QCoro::Task<Session::Outcome> Session::signIn(QString email, QString password, bool keepLoggedIn,
                                              StillWanted stillWanted) {
  QPointer<Session> self(this);
  try {
    const QString idToken = co_await FirebaseRestAuth::signIn(email, password);
    WindowsLoginRequestBody request;
    request.idToken = idToken;
    NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
    const SignUpResponse reply = co_await repository.windowsSignInAPI(request);
    log(lcApp(), QStringLiteral("Login Response: ") +
                     QString::fromUtf8(json::writeRedacted(json::Value(reply.toJson()))));
    if (!reply.meta.succeeded() || !reply.data) {
      const QString message = reply.meta.message.value_or(QString());
      co_return Outcome{Outcome::Status::refused,
                        message.isEmpty() ? QStringLiteral("Login failed") : message};
    }
    if (!wanted(stillWanted)) co_return Outcome{Outcome::Status::abandoned, {}};
    co_await storeSession(*reply.data, email, password, keepLoggedIn);
  } catch (const FirebaseRestAuthException&) {
    throw;
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Desktop login post-auth failure: ") + describeFailure(e));
    throw;
  }
  if (self) emit signedIn();
  co_return Outcome{};
}

QCoro::Task<void> Session::storeSession(SignUpResponseData data, QString email, QString password,
                                        bool keepLoggedIn) {
  // The doctor id keys every later request: without one nothing is written.
  if (!data.id) throw Exception(QStringLiteral("The sign-in reply holds no usable doctor id"));
  TokenStore& tokens = TokenStore::instance();
  if (data.token && !data.token->isEmpty()) {
    co_await tokens.setToken(*data.token);
  } else {
    // No token in the reply: no earlier doctor's token may stay in force.
    co_await tokens.clear();
  }
  SharedPreferences& prefs = SharedPreferences::instance();
  prefs.setInt(QString::fromLatin1(prefs::kDoctorId), *data.id);
  prefs.setBool(QString::fromLatin1(prefs::kLoggedIn), keepLoggedIn);
  if (data.username) prefs.setString(QString::fromLatin1(prefs::kUserName), *data.username);
  co_await DesktopFirebaseSession::signInAndRemember(email, password, *data.id);
  co_await endForeignCloudSession(email);
}

QCoro::Task<void> Session::endForeignCloudSession(QString email) {
  // When the native sign-in failed, the native session may still be another
  // account's (restored at start-up): it must not serve this doctor.
  try {
    const std::optional<CloudUser> user = co_await CloudAuth::currentUser();
    if (user && user->email.compare(email, Qt::CaseInsensitive) == 0) co_return;
    co_await CloudAuth::signOut();
    log(lcApp(), QStringLiteral("native cloud session signed out: not the signed-in doctor's"));
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("native cloud sign-out failed: ") + describeFailure(e));
  }
}

QCoro::Task<Session::Outcome> Session::signUp(QString email, QString password, QString name,
                                              StillWanted stillWanted) {
  try {
    const QString idToken = co_await FirebaseRestAuth::signUp(email, password);
    // Closed meanwhile: nothing further is sent or shown.
    if (!wanted(stillWanted)) co_return Outcome{Outcome::Status::abandoned, {}};
    RegisterDoctorDesktopRequest request;
    request.idToken = idToken;
    request.name = name;
    NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
    const RegisterDoctorDesktopResponse reply = co_await repository.desktopSignUpAPI(request);
    log(lcApp(), QStringLiteral("SignUp Response: ") +
                     QString::fromUtf8(json::writeRedacted(json::Value(reply.toJson()))));
    if (!wanted(stillWanted)) co_return Outcome{Outcome::Status::abandoned, {}};
    if (!reply.meta || !reply.meta->succeeded()) {
      const QString message = reply.meta ? reply.meta->message.value_or(QString()) : QString();
      co_return Outcome{Outcome::Status::refused,
                        message.isEmpty() ? QStringLiteral("Registration failed") : message};
    }
    if (reply.data && reply.data->token && !reply.data->token->isEmpty())
      co_await TokenStore::instance().setToken(*reply.data->token);
  } catch (const FirebaseRestAuthException&) {
    throw;
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Desktop sign-up failure: ") + describeFailure(e));
    throw;
  }
  co_return Outcome{};
}

// ---- Signing out -----------------------------------------------------------------

void Session::setSigningOut(bool signingOut) {
  if (signingOut_ == signingOut) return;
  signingOut_ = signingOut;
  emit changed();
}

QCoro::Task<void> Session::endSession(SignOutCause cause) {
  AppStores& stores = AppStores::instance();
  // The session's audio jobs stop first, so that none queues anything into
  // the next one; their recordings stay in the doctor's folder.
  if (stores.created<AudioProcessingManager>()) stores.get<AudioProcessingManager>().endSession();
  // The phone sync's connection closes; a run stops at its next piece and
  // nothing more is deleted on the phone.
  if (stores.created<WifiSyncSession>()) stores.get<WifiSyncSession>().end();
  QPointer<DriveProvider> drive(&stores.get<DriveProvider>());
  // The queue goes first, before any wait, so that no retry starts meanwhile;
  // the page state is forgotten after the notification, quietly, so that a
  // main view on its way out opens no other page.
  drive->dropUploadQueue();
  if (stores.created<PageState>()) stores.get<PageState>().reset();
  if (stores.created<CatalogStore>()) stores.get<CatalogStore>().forgetSelectedCategory();
  drive->resetSessionState();
  co_await drive->cancelRunningUpload();
  // Every step runs even when one before it failed: a cloud session that
  // cannot be signed out must not keep the server token in force.
  bool failed = false;
  const auto step = [&failed](const std::exception& e) {
    failed = true;
    log(lcApp(), QStringLiteral("signOut error: ") + describeFailure(e));
  };
  SharedPreferences& prefs = SharedPreferences::instance();
  if (cause == SignOutCause::logout) {
    prefs.clear();
  } else {
    // A refused token ends the doctor's session; the device's offline switch
    // and sync folder stay for the next sign-in.
    for (const char* key :
         {prefs::kDoctorId, prefs::kLoggedIn, prefs::kUserName, prefs::kUserProfile})
      prefs.remove(QString::fromLatin1(key));
  }
  // A refused token leaves the native cloud session and the remembered
  // credentials in place: only the button signs the cloud out.
  if (cause == SignOutCause::logout) {
    try {
      co_await CloudAuth::signOut();
    } catch (const std::exception& e) {
      step(e);
    }
  }
  try {
    co_await TokenStore::instance().clear();
  } catch (const std::exception& e) {
    step(e);
  }
  // What a listing or an upload that ended during the waits brought in.
  if (drive) {
    drive->forgetListings();
    drive->dropUploadQueue(false);
  }
  if (!failed) log(lcApp(), QStringLiteral("User signed out successfully"));
}

QCoro::Task<void> Session::logout(bool forgetCloudCredentials) {
  if (signingOut_ || askingToLeave_) co_return;
  QPointer<Session> self(this);
  if (PendingWork::any()) {
    // The same holders as a window's close: the editors, the recorder, the
    // voice notes, each asked afresh.
    askingToLeave_ = true;
    const bool go = co_await PendingWork::finishAll(PendingWork::Reason::logout, kLogoutWorkLimit);
    if (!self) co_return;
    askingToLeave_ = false;
    if (!go) {
      log(lcApp(),
          QStringLiteral("Logout: open screens' pending work not finished; the session stays"));
      co_return;
    }
    // A forced logout ended the session meanwhile.
    if (signingOut_ || !doctorId()) co_return;
  }
  co_await signOutNow(forgetCloudCredentials);
}

QCoro::Task<void> Session::signOutNow(bool forgetCloudCredentials) {
  if (signingOut_) co_return;
  QPointer<Session> self(this);
  setSigningOut(true);
  co_await endSession(SignOutCause::logout);
  // Never fails: a failure is logged and the logout goes on.
  if (forgetCloudCredentials) co_await DesktopFirebaseSession::clear();
  if (!self) co_return;
  setSigningOut(false);
  emit signedOut(SignOutCause::logout);
}

QCoro::Task<void> Session::forcedLogout() {
  if (AuthSession::handling || signingOut_) co_return;
  AuthSession::handling = true;
  struct Lower {
    bool keep = false;
    ~Lower() {
      if (!keep) AuthSession::handling = false;
    }
  } lower;
  QPointer<Session> self(this);
  setSigningOut(true);
  forcedLogoutHeld_ = false;
  // Open screens save their work while the session still holds the drive;
  // the sign-in screen then replaces them.
  co_await PendingWork::finishAll(PendingWork::Reason::forcedLogout, kForcedLogoutWorkLimit);
  if (!self) co_return;
  co_await endSession(SignOutCause::refusedToken);
  if (!self) co_return;
  setSigningOut(false);
  emit signedOut(SignOutCause::refusedToken);
  if (!self) co_return;
  // Raised until the screen the root showed for it is gone: a refusal
  // meanwhile shows no other. Nothing waits for that here, so that a session
  // deleted first leaves no coroutine behind.
  if (forcedLogoutHeld_) lower.keep = true;
}

void Session::releaseForcedLogout() {
  if (!forcedLogoutHeld_) return;
  forcedLogoutHeld_ = false;
  AuthSession::handling = false;
}

Session::~Session() {
  if (forcedLogoutHeld_) AuthSession::handling = false;
}

// ---- What the session holds ------------------------------------------------------

std::optional<qint64> Session::doctorId() const {
  return SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
}

QString Session::userName() const {
  return SharedPreferences::instance()
      .getString(QString::fromLatin1(prefs::kUserName))
      .value_or(QString());
}

QString Session::syncFolder() const {
  return SharedPreferences::instance()
      .getString(QString::fromLatin1(prefs::kCloudSyncPath))
      .value_or(QString());
}

void Session::setSyncFolder(const QString& path) {
  SharedPreferences::instance().setString(QString::fromLatin1(prefs::kCloudSyncPath), path);
}

void Session::loadStored() { SharedPreferences::instance(); }

// ---- Deleting the account ---------------------------------------------------------

void Session::setDeletingAccount(bool deleting) {
  if (deletingAccount_ == deleting) return;
  deletingAccount_ = deleting;
  emit changed();
}

QCoro::Task<Session::Deletion> Session::deleteAccount() {
  if (deletingAccount_ || signingOut_) co_return Deletion{Deletion::Status::ignored, {}};
  QPointer<Session> self(this);
  setDeletingAccount(true);
  Deletion outcome;
  try {
    DeleteAccountRequestBody request;
    request.confirmDelete = true;
    NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
    const DeleteDoctorResponseBody reply = co_await repository.deleteAccountAPI(request);
    if (!reply.meta.succeeded())
      outcome = Deletion{Deletion::Status::refused, reply.meta.message.value_or(QString())};
  } catch (const std::exception& e) {
    outcome = Deletion{Deletion::Status::failed, describeFailure(e)};
    log(lcApp(), QStringLiteral("Delete account failed: ") + outcome.message);
  }
  if (!self) co_return outcome;
  if (outcome.status == Deletion::Status::deleted) {
    log(lcApp(), QStringLiteral("Account deleted"));
    // The account is gone: its session ends here, not in the screen that
    // asked, which may have gone meanwhile, and without asking: nothing of
    // the deleted account can be kept signed in for.
    co_await signOutNow(true);
    if (!self) co_return outcome;
  }
  setDeletingAccount(false);
  co_return outcome;
}

}  // namespace vexo
