#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/forgot_password_form.h"
#include "view/init_screen/primary_button.h"

class QLabel;
class QStackedWidget;

namespace vexo {

class BrandingPanel;

namespace account_ui {
class AccountField;
class ErrorBanner;
class PrimaryButton;
}  // namespace account_ui

// The password-reset screen: the form and the password-reset branding panel
// side by side as equal halves at every width.
class DesktopForgotPassword : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopForgotPassword(QWidget* parent = nullptr);
  ForgotPasswordForm* form() const { return form_; }

 private:
  ForgotPasswordForm* form_;
  BrandingPanel* branding_;
};

}  // namespace vexo
