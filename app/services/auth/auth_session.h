#pragma once

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vexo {

// The application's navigator, and the forced logout on an unauthorised reply.
class AuthSession {
 public:
  // Set by the root once the navigator exists.
  static QPointer<ui::Navigator> navigatorKey;
  // Raised while a forced logout runs: further refusals change no screen.
  static bool handling;

  // The screens that a session change leads to. The core builds no screen:
  // the screen layer installs these when it starts.
  static std::function<QWidget*()> loginRoute;
  static std::function<QWidget*()> splashRoute;

  static QCoro::Task<void> handleUnauthorized();
};

}  // namespace vexo
