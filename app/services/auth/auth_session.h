#pragma once

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTask>
#include <QPointer>

namespace vexo {

// The application's navigator, and the forced logout on an unauthorised reply.
class AuthSession {
 public:
  // Set by the root once the navigator exists.
  static QPointer<ui::Navigator> navigatorKey;
  // Raised while a forced logout runs: further refusals change no screen.
  static bool handling;

  static QCoro::Task<void> handleUnauthorized();
};

}  // namespace vexo
