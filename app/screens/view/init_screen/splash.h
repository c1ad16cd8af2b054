#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace vexo {

// The first screen: the logo for two seconds, then the main view when a
// complete session is stored, else the sign-in screen. The stored session is
// read once the logo is on the screen.
class Splash : public QWidget {
  Q_OBJECT
 public:
  explicit Splash(QWidget* parent = nullptr);

  // How long the logo stays (tests shorten it).
  static int& delayMs();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> userLoggedIn();
  // Replaces the splash with the main view (once the cloud session is
  // restored) or the sign-in screen.
  QCoro::Task<void> leave(bool toMainView);
  QPixmap logo_;
  bool started_ = false;
};

}  // namespace vexo
