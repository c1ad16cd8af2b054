#pragma once

#include <QWidget>

#include "controls/home_widgets.h"

class QPushButton;

namespace vexo {

// "Logout": "Are you sure you want to logout?", "Cancel" and "Logout" (red).
class LogoutDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  explicit LogoutDialog(QWidget* parent = nullptr);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* logoutButton() const { return logout_; }

 private:
  QPushButton* cancel_;
  QPushButton* logout_;
};

}  // namespace vexo
