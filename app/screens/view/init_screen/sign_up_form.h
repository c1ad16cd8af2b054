#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "view/init_screen/account_field.h"
#include "view/init_screen/primary_button.h"

class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace vexo {

class FirebaseRestAuthException;

// The sign-up form pane: creates the identity account, registers the doctor
// with the backend under it and the typed name, keeps the server token the
// backend returns, and shows the "Account Created!" dialog, which leads to a
// new sign-in screen. It signs nobody in. In a short or narrow pane (a
// 1280 x 720 window) it takes the compact sizes, so that the whole form down
// to "Already have an account? Sign in" is in view.
class SignUpForm : public QWidget {
  Q_OBJECT
 public:
  SignUpForm(QWidget* screen, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  bool isCompact() const { return compact_; }
  std::optional<QString> errorText() const { return errorText_; }

  // The action of "Create Account" and of Enter in the confirmation field.
  QCoro::Task<void> _handleSignUp();

  static std::optional<QString> _validateName(const QString& text);
  static std::optional<QString> _validateEmail(const QString& text);
  static std::optional<QString> _validatePassword(const QString& text);
  std::optional<QString> _validateConfirmPassword(const QString& text) const;
  // The sentence shown for an identity failure.
  static QString describeIdentityError(const FirebaseRestAuthException& failure);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A gap of the form's column in its regular and its compact height.
  struct Gap {
    QSpacerItem* item;
    int regular, compact;
  };
  void addGap(QVBoxLayout* column, int regular, int compact);
  void applyCompact(bool compact);
  // Validates the four fields at once, showing each one's result.
  bool validateAll();
  void setErrorText(const std::optional<QString>& text);
  void setBusy(bool busy);
  void _showSuccessDialog(const QString& email);

  QWidget* screen_;
  bool busy_ = false;
  bool compact_ = false;
  int regularHeight_ = 0;  // what the form needs at its regular sizes
  QList<Gap> gaps_;
  QLabel* title_;
  QLabel* subtitle_;
  QScrollArea* scroll_;
  std::optional<QString> errorText_;
  account_ui::ErrorBanner* banner_;
  QWidget* bannerGap_;
  account_ui::AccountField* name_;
  account_ui::AccountField* email_;
  account_ui::AccountField* password_;
  account_ui::AccountField* confirm_;
  account_ui::PrimaryButton* create_;
};

}  // namespace vexo
