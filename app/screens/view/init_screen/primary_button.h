#pragma once

#include "controls/kit_button.h"
#include "view/init_screen/account_form.h"

namespace vexo::account_ui {

// The full-width primary button of the account screens; while busy it is
// disabled and shows a white spinner in place of its label.
class PrimaryButton : public KitButton {
  Q_OBJECT
 public:
  PrimaryButton(const QString& label, const QString& name, QWidget* parent = nullptr);
  void setMetrics(const Metrics& metrics);
};

}  // namespace vexo::account_ui
