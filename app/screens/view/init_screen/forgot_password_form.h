#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/primary_button.h"

class QLabel;
class QStackedWidget;

namespace vexo {

// The password-reset form pane: asks the cloud authentication plug-in to send
// a reset e-mail to the typed address, then shows a confirmation with it.
class ForgotPasswordForm : public QWidget {
  Q_OBJECT
 public:
  ForgotPasswordForm(QWidget* screen, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  bool isSent() const { return sent_; }
  std::optional<QString> errorText() const { return errorText_; }

  // The action of "Send Reset Link" and of Enter in the field.
  QCoro::Task<void> _handleForgotPassword();
  static std::optional<QString> _validateEmail(const QString& text);

 private:
  QWidget* _buildFormState();
  QWidget* _buildSuccessState();
  void setSent(bool sent);
  void setErrorText(const std::optional<QString>& text);
  void setBusy(bool busy);

  QWidget* screen_;
  bool busy_ = false;
  bool sent_ = false;
  std::optional<QString> errorText_;
  QStackedWidget* views_;
  account_ui::ErrorBanner* banner_;
  QWidget* bannerGap_;
  account_ui::AccountField* email_;
  account_ui::PrimaryButton* send_;
  QLabel* sentAddress_;
};

}  // namespace vexo
