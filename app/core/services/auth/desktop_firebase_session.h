#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {

// The native cloud session: signed in with the doctor's e-mail and password,
// which are remembered in the secret store for the next start together with
// the id of the doctor they belong to. A start restores the session only for
// the doctor whose id is stored as the preference "doctorId".
class DesktopFirebaseSession {
 public:
  static QCoro::Task<void> restoreIfNeeded();
  // Starts restoreIfNeeded once for the process without waiting for it (the
  // start-up does, once the first frame is shown: the first frame waits for
  // neither the secret store nor the network).
  static void startRestore();
  // Returns once a restore that was started has ended (at once when none
  // was). The main view opens, and the native session is signed in or out,
  // only after it.
  static QCoro::Task<void> restored();
  // Remembers the credentials once the native sign-in succeeded; a failed
  // native sign-in forgets the credentials remembered before.
  static QCoro::Task<void> signInAndRemember(const QString& email, const QString& password,
                                             qint64 doctorId);
  static QCoro::Task<void> clear();
};

}  // namespace vexo
