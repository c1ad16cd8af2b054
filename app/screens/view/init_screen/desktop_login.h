#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <exception>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/login_form.h"
#include "view/init_screen/primary_button.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vexo {

class BrandingPanel;
class FirebaseRestAuthException;
struct SignUpResponseData;

namespace account_ui {
class AccountField;
class ErrorBanner;
class PrimaryButton;
class TickBox;
}  // namespace account_ui

// The sign-in screen: the form and the sign-in branding panel side by side as
// equal halves from 980 logical pixels of width; narrower, the form alone.
class DesktopLogin : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTwoPaneWidth = 980;

  explicit DesktopLogin(QWidget* parent = nullptr);
  LoginForm* form() const { return form_; }
  BrandingPanel* brandingPanel() const { return branding_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  LoginForm* form_;
  BrandingPanel* branding_;
};

}  // namespace vexo
