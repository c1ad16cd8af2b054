#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <exception>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/primary_button.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vexo {

class FirebaseRestAuthException;

// The sign-in form pane. The session (Session::signIn) signs in: the
// identity service checks the e-mail and password, the backend gives the
// doctor's record and server token, the session is stored and the native
// cloud session signed in; then the root shows the main view. The form
// shows the failure sentence.
//
//   idle --Sign In--> busy --+--> main view
//                            +--> idle with the error banner set
class LoginForm : public QWidget {
  Q_OBJECT
 public:
  LoginForm(bool narrow, QWidget* screen, QWidget* parent = nullptr);

  // Without the branding panel beside it the form shows the cross-platform box.
  void setNarrow(bool narrow);
  bool isNarrow() const { return narrow_; }
  bool isCompact() const { return compact_; }
  bool isBusy() const { return busy_; }
  std::optional<QString> errorText() const { return errorText_; }

  // The action of "Sign In" and of the password input's Enter key.
  QCoro::Task<void> _handleLogin();

  static std::optional<QString> _validateEmail(const QString& text);
  static std::optional<QString> _validatePassword(const QString& text);
  // The sentence shown for a failure that is not an identity failure.
  static QString _describeError(const std::exception& failure);
  // The sentence shown for an identity failure.
  static QString describeIdentityError(const FirebaseRestAuthException& failure);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setErrorText(const std::optional<QString>& text);
  void setBusy(bool busy);
  void applyCompact(bool compact);

  QWidget* screen_;
  bool narrow_;
  bool compact_ = false;
  bool busy_ = false;
  std::optional<QString> errorText_;
  QLabel* title_;
  QLabel* subtitle_;
  account_ui::ErrorBanner* banner_;
  QWidget* bannerGap_;
  account_ui::AccountField* email_;
  account_ui::AccountField* password_;
  account_ui::TickBox* keepLoggedIn_;
  account_ui::PrimaryButton* signIn_;
  QWidget* infoBox_;
  QVBoxLayout* column_;
  QScrollArea* scroll_;
};

}  // namespace vexo
