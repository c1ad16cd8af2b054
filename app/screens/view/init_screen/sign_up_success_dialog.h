#pragma once

#include "controls/home_widgets.h"

namespace vexo {

// The dialog after a registration: a check mark, "Account Created!", the
// verification note, the address and "Continue to Sign In".
class SignUpSuccessDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  SignUpSuccessDialog(const QString& email, QWidget* parent = nullptr);

 signals:
  void continueToSignIn();
};

}  // namespace vexo
