/*
 * Keeps the native cloud sign-in across starts: a successful sign-in stores the e-mail and
 * password in the secret store, a restore signs in with them when no user is current, and clearing
 * removes both before signing out. Each std::exception is caught and logged, or dropped in
 * clear(), so callers of these tasks see none of them.
 */
#include "services/auth/desktop_firebase_session.h"

#include "services/platform/cloud_auth.h"
#include "services/platform/secret_store.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {
namespace {
const QString kEmail = QStringLiteral("desktop_fb_email");
const QString kPassword = QStringLiteral("desktop_fb_password");
}  // namespace

QCoro::Task<void> DesktopFirebaseSession::restoreIfNeeded() {
  try {
    if (co_await CloudAuth::currentUser()) co_return;
    const auto email = co_await SecretStore::read(kEmail);
    const auto password = co_await SecretStore::read(kPassword);
    // Both secrets must be present; with only one of them stored, nothing is signed in.
    if (!email || !password) co_return;
    co_await CloudAuth::signInWithEmailAndPassword(*email, *password);
    log(QStringLiteral("Desktop Firebase session restored"));
  } catch (const std::exception& e) {
    log(QStringLiteral("Desktop Firebase restore failed: ") + describeFailure(e));
  }
}

QCoro::Task<void> DesktopFirebaseSession::signInAndRemember(const QString& email,
                                                            const QString& password) {
  try {
    co_await CloudAuth::signInWithEmailAndPassword(email, password);
    // The credentials are written only after the sign-in succeeded, so a refused password never
    // reaches the secret store.
    co_await SecretStore::write(kEmail, email);
    co_await SecretStore::write(kPassword, password);
    log(QStringLiteral("Desktop Firebase native sign-in OK"));
  } catch (const std::exception& e) {
    log(QStringLiteral("Desktop Firebase native sign-in failed: ") + describeFailure(e));
  }
}

QCoro::Task<void> DesktopFirebaseSession::clear() {
  try {
    co_await SecretStore::remove(kEmail);
    co_await SecretStore::remove(kPassword);
    co_await CloudAuth::signOut();
  } catch (const std::exception&) {
    // Silently: the logout goes on.
  }
}

}  // namespace vexo
