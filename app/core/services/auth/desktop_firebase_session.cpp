#include "services/auth/desktop_firebase_session.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <optional>

#include "services/platform/cloud_auth.h"
#include "services/platform/secret_store.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"

namespace vexo {
namespace {
const QString kEmail = QStringLiteral("desktop_fb_email");
const QString kPassword = QStringLiteral("desktop_fb_password");
// Whose e-mail and password the two keys above hold.
const QString kDoctorId = QStringLiteral("desktop_fb_doctor_id");

// Deletes the remembered credentials, the doctor id first; every key is
// tried even when another one cannot be deleted.
QCoro::Task<void> forgetCredentials() {
  for (const QString& key : {kDoctorId, kEmail, kPassword}) {
    try {
      co_await SecretStore::remove(key);
    } catch (const std::exception& e) {
      log(lcApp(),
          QStringLiteral("Desktop Firebase credentials not deleted: ") + describeFailure(e));
    }
  }
}

// The restore started at start-up, for those that must come after it.
std::optional<QFuture<void>>& restoring() {
  static std::optional<QFuture<void>> future;
  return future;
}

QCoro::Task<void> restoreThenFinish(std::shared_ptr<QPromise<void>> promise) {
  co_await DesktopFirebaseSession::restoreIfNeeded();
  promise->finish();
}

}  // namespace

void DesktopFirebaseSession::startRestore() {
  if (restoring()) return;
  auto promise = std::make_shared<QPromise<void>>();
  restoring() = promise->future();
  promise->start();
  restoreThenFinish(promise);
}

QCoro::Task<void> DesktopFirebaseSession::restored() {
  if (!restoring() || restoring()->isFinished()) co_return;
  const QFuture<void> restore = *restoring();
  co_await restore;
}

QCoro::Task<void> DesktopFirebaseSession::restoreIfNeeded() {
  try {
    const std::optional<qint64> doctorId =
        SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
    // Nobody signed in: nothing to restore, and no reason to open the
    // secret store.
    std::optional<QString> rememberedFor;
    if (doctorId) rememberedFor = co_await SecretStore::read(kDoctorId);
    if (!doctorId || rememberedFor != QString::number(*doctorId)) {
      // The remembered sign-in is not the signed-in doctor's (or nobody is
      // signed in): no cloud session is restored for anyone. A session the
      // native side kept would serve the wrong doctor: it ends.
      if (doctorId && co_await CloudAuth::currentUser()) co_await CloudAuth::signOut();
      log(lcApp(), QStringLiteral("Desktop Firebase restore skipped: no remembered sign-in of the "
                                  "signed-in doctor"));
      co_return;
    }
    if (co_await CloudAuth::currentUser()) co_return;
    const auto email = co_await SecretStore::read(kEmail);
    const auto password = co_await SecretStore::read(kPassword);
    if (!email || !password) co_return;
    co_await CloudAuth::signInWithEmailAndPassword(*email, *password);
    log(lcApp(), QStringLiteral("Desktop Firebase session restored"));
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Desktop Firebase restore failed: ") + describeFailure(e));
  }
}

QCoro::Task<void> DesktopFirebaseSession::signInAndRemember(const QString& email,
                                                            const QString& password,
                                                            qint64 doctorId) {
  // The start's restore signs the remembered doctor in: it must not come
  // after this sign-in.
  co_await restored();
  bool signedIn = false;
  try {
    co_await CloudAuth::signInWithEmailAndPassword(email, password);
    signedIn = true;
    // The owner last: until it is written the keys restore nobody.
    co_await SecretStore::remove(kDoctorId);
    co_await SecretStore::write(kEmail, email);
    co_await SecretStore::write(kPassword, password);
    co_await SecretStore::write(kDoctorId, QString::number(doctorId));
    log(lcApp(), QStringLiteral("Desktop Firebase native sign-in OK"));
  } catch (const std::exception& e) {
    log(lcApp(), (signedIn ? QStringLiteral("Desktop Firebase credentials not remembered: ")
                           : QStringLiteral("Desktop Firebase native sign-in failed: ")) +
                     describeFailure(e));
  }
  // The credentials remembered before belong to an earlier sign-in, maybe
  // another doctor's: they must not sign the next start in.
  if (!signedIn) co_await forgetCredentials();
}

QCoro::Task<void> DesktopFirebaseSession::clear() {
  // After the start's restore, which could sign the doctor in again.
  co_await restored();
  // Each step runs even when one before it failed: a password left behind
  // must not keep the others in place. A failure is logged; the logout goes on.
  const QStringList keys{kEmail, kPassword, kDoctorId};
  for (const QString& key : keys) {
    try {
      co_await SecretStore::remove(key);
    } catch (const std::exception& e) {
      log(lcApp(),
          QStringLiteral("Desktop Firebase credentials not forgotten: ") + describeFailure(e));
    }
  }
  try {
    co_await CloudAuth::signOut();
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Desktop Firebase sign-out failed: ") + describeFailure(e));
  }
}

}  // namespace vexo
