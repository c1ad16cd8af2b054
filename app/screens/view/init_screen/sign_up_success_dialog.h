#pragma once

#include <QWidget>

namespace vexo {

// The dialog after a registration: a check mark, "Account Created!", the
// verification note, the address and "Continue to Sign In".
class SignUpSuccessDialog : public QWidget {
  Q_OBJECT
 public:
  SignUpSuccessDialog(const QString& email, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 signals:
  void continueToSignIn();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vexo
