#pragma once

#include <ui_engine/ui_channels.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "controller/sign_out_cause.h"

namespace vexo {

struct SignUpResponseData;

// The doctor's session, owned in one place: signing in and up, the logout
// and the forced logout on a refused token all run here; screens call these
// and show the outcome. The root listens to `signedIn` and `signedOut` and
// shows the screens they lead to; the session itself shows none.
//
// Ending a session runs one clearing sequence whatever the cause, here and
// nowhere else: the audio jobs of the session (their recordings wait for the
// next start), the phone sync's connection (a run on its way stops), the
// upload queue (the running upload cancelled), the page state, the drive's
// device root, listings and cache, the preferences, the native cloud session
// and the server token, all awaited, then `signedOut` once. The logout clears every preference; a
// refused token removes the doctor's own ("doctorId", "logged_in",
// "userName", "userProfile") and keeps the device's offline switch and sync
// folder. One sign-out runs at a time: a request for another while one runs
// does nothing.
class Session : public QObject {
  Q_OBJECT
 public:
  // What a sign-in or sign-up came to, short of a failure (which is thrown).
  struct Outcome {
    enum class Status {
      done,       // signed in / registered
      refused,    // the backend said no: `refusal` holds its sentence
      abandoned,  // the asking screen went away meanwhile: nothing shown
    };
    Status status = Status::done;
    QString refusal;
  };
  // Asked between the stages of a sign-in or sign-up: false once the screen
  // that asked is gone, so that nothing further is sent or stored.
  using StillWanted = std::function<bool()>;

  Session() = default;
  ~Session() override;

  // Whether a complete session is stored for this start: "logged_in" true,
  // a "doctorId" and a server token (read from the secret store once). An
  // unreadable token counts as none. Logs what it read, never the token.
  static QCoro::Task<bool> hasStoredSession();
  // Returns once the native cloud session that the start restores (after
  // its first frame) is restored, or has failed to be: the main view's cloud
  // work needs it.
  static QCoro::Task<void> cloudSessionRestored();

  // Signs in: the identity service checks the e-mail and password, the
  // backend exchanges the ID token for the doctor's record and server token,
  // then the session is stored (token, "doctorId", "logged_in", "userName")
  // and the native cloud session signed in; then `signedIn`. An identity
  // failure is thrown as it is; any later failure is logged ("Desktop login
  // post-auth failure: ") and thrown.
  QCoro::Task<Outcome> signIn(QString email, QString password, bool keepLoggedIn,
                              StillWanted stillWanted = {});
  // Registers a new account and keeps the server token the reply carries.
  // It does not sign in: the doctor signs in with the new account next.
  // Failures after the identity step are logged ("Desktop sign-up failure: ")
  // and thrown.
  QCoro::Task<Outcome> signUp(QString email, QString password, QString name,
                              StillWanted stillWanted = {});

  // The "Logout" button. With `forgetCloudCredentials` (the settings page's
  // logout and a deleted account) the native cloud session's remembered
  // e-mail and password are deleted too. The open screens' pending work is
  // asked first, afresh each time (PendingWork: unsaved edits are saved, the
  // user is asked about voice notes not stored); when a holder keeps its
  // work, or a logout is asking already, nothing happens. Otherwise every
  // step runs even when one before it failed (each failure is logged), and
  // `signedOut` always follows.
  QCoro::Task<void> logout(bool forgetCloudCredentials = false);
  // The forced logout on a refused token (AuthSession::handleUnauthorized).
  // The open screens' pending work is asked first too; the session ends
  // whatever the holders answer.
  // It stays raised (AuthSession::handling) until the screen the root showed
  // for it is gone, so that a burst of refusals shows one sign-in screen.
  QCoro::Task<void> forcedLogout();
  // The root holds the forced logout raised while the sign-in screen it
  // showed for it is on the stack, and releases it when that screen leaves.
  // Held, the forced logout leaves AuthSession::handling raised after it
  // ends; the release (or the session's end) lowers it.
  void holdForcedLogout() { forcedLogoutHeld_ = true; }
  void releaseForcedLogout();

  bool isSigningOut() const { return signingOut_; }

  // ---- What the session holds ------------------------------------------------------
  // Kept in the preferences, so that a restart finds the session as it was.
  // The signed-in doctor's id, which keys every request about their data;
  // none when nobody is signed in.
  std::optional<qint64> doctorId() const;
  // The doctor's e-mail as the sign-in stored it ("userName"); empty when none.
  QString userName() const;
  // The device folder the doctor chose to keep their records in; empty when
  // none was chosen. It belongs to the device: a refused token keeps it.
  QString syncFolder() const;
  void setSyncFolder(const QString& path);
  // Loads the stored session once, early in the start, so that the first
  // screen finds it read.
  static void loadStored();

  // What a deletion of the account came to.
  struct Deletion {
    enum class Status {
      deleted,  // the backend deleted the account and the doctor is signed out
      refused,  // the backend said no: `message` holds its sentence (empty when none)
      failed,   // the request failed: `message` describes the failure
      ignored,  // a deletion or a sign-out runs already: nothing was sent
    };
    Status status = Status::deleted;
    QString message;
  };
  // Deletes the doctor's account at the backend; once the backend confirms,
  // signs out as the settings page's logout does (the remembered cloud
  // credentials go too) before it returns, whatever became of the screen that
  // asked meanwhile. A refusal or a failure leaves the doctor signed in.
  // Never throws.
  QCoro::Task<Deletion> deleteAccount();
  bool isDeletingAccount() const { return deletingAccount_; }

 signals:
  void changed();
  void signedIn();
  void signedOut(vexo::SignOutCause cause);

 private:
  // The logout's clearing pass, without the check that may keep the session.
  QCoro::Task<void> signOutNow(bool forgetCloudCredentials);
  // The clearing pass of every ending session, whatever its cause (see the
  // class comment). Never fails: a failing step is logged and the next one
  // still runs.
  QCoro::Task<void> endSession(SignOutCause cause);
  // Stores the signed-in doctor's session; throws before writing anything
  // when the reply has no usable doctor id.
  static QCoro::Task<void> storeSession(SignUpResponseData data, QString email, QString password,
                                        bool keepLoggedIn);
  // Signs the native cloud session out unless it is the doctor's own.
  static QCoro::Task<void> endForeignCloudSession(QString email);
  void setSigningOut(bool signingOut);
  void setDeletingAccount(bool deleting);

  bool signingOut_ = false;
  bool deletingAccount_ = false;
  bool forcedLogoutHeld_ = false;
  bool askingToLeave_ = false;  // a logout waits for the pending work
};

}  // namespace vexo
