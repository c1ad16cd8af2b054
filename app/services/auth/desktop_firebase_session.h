#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo {

// The native cloud session: signed in with the doctor's e-mail and password,
// which are remembered in the secret store for the next start.
class DesktopFirebaseSession {
 public:
  static QCoro::Task<void> restoreIfNeeded();
  static QCoro::Task<void> signInAndRemember(const QString& email, const QString& password);
  static QCoro::Task<void> clear();
};

}  // namespace vexo
