#pragma once

#include "controls/kit_button.h"
#include "view/browser/browser_look.h"

namespace vexo {

// One of the two full-width buttons of a browser delete dialog.
//  - Folders page: a primary button is filled, with white text and no
//    border, red when destructive and black otherwise, its fill at 90 %
//    while the pointer is over it.
//  - Files page: a destructive button is filled red with white text, a
//    darker red while the pointer is over it (`isPrimary` is not used).
// Any other button is white with a light grey border and grey text, pale
// grey while the pointer is over it.
class DialogButton : public KitButton {
  Q_OBJECT
 public:
  DialogButton(BrowserLook look, const QString& label, std::function<void()> onTap, bool isPrimary,
               bool isDestructive, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {120, 46}; }
  // Whether the button is drawn filled (white text on colour).
  bool isFilled() const { return isFilled_; }

 private:
  bool isFilled_;
};

}  // namespace vexo
