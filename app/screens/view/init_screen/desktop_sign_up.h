#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/primary_button.h"
#include "view/init_screen/sign_up_form.h"

class QLabel;

namespace vexo {

class BrandingPanel;
class FirebaseRestAuthException;

namespace account_ui {
class AccountField;
class ErrorBanner;
class PrimaryButton;
}  // namespace account_ui

// The sign-up screen: the form and the sign-up branding panel side by side as
// equal halves at every width.
class DesktopSignUp : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopSignUp(QWidget* parent = nullptr);
  SignUpForm* form() const { return form_; }

 private:
  SignUpForm* form_;
  BrandingPanel* branding_;
};

}  // namespace vexo
