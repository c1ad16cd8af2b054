#pragma once

#include <QPushButton>
#include <optional>

#include "controls/look/icons.h"

namespace vexo {

// The centred start button of a tab: dark, raised and white-lettered while
// its tab allows a start; light grey with grey letters (and inert) otherwise.
class SyncButton : public QPushButton {
  Q_OBJECT
 public:
  SyncButton(Icon icon, const QString& label, QWidget* parent = nullptr);
  void setAllowed(bool allowed);

 private:
  Icon icon_;
  std::optional<bool> shownAllowed_;  // what setAllowed last showed
};

}  // namespace vexo
