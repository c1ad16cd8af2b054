#pragma once

#include "controls/home_widgets.h"
#include "controls/look/icons.h"

class QLabel;
class QPushButton;

namespace vexo::settings {

// The confirmations of the settings page (logout, account deletion): a red
// sign, a title, a text, "Cancel" and a red confirm button. "Cancel" closes
// it; the page connects the confirm button.
class ConfirmDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  ConfirmDialog(Icon icon, const QString& title, const QString& text, const QString& confirmLabel,
                QWidget* parent = nullptr);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }
  QString titleText() const;
  QString text() const;

 private:
  QLabel* title_;
  QLabel* text_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

}  // namespace vexo::settings
