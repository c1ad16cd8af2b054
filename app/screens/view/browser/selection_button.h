#pragma once

#include "controls/look/icons.h"
#include "view/browser/browser_button.h"
#include "view/browser/browser_look.h"

namespace vexo {

// A button of the black selection bar: `icon` and `label` in white on a
// white ground 15 % opaque, 25 % while the pointer is over it. On the
// folders page it also has a white outline, 40 % opaque when highlighted and
// 20 % otherwise; on the files page none.
class SelectionButton : public BrowserButton {
  Q_OBJECT
 public:
  SelectionButton(BrowserLook look, Icon icon, const QString& label, std::function<void()> onTap,
                  bool isHighlighted = false, QWidget* parent = nullptr);

  QString label() const { return text(); }
  // The label changes with the selection ("Select All" / "Deselect All").
  void setLabel(const QString& label);
  bool isHighlighted() const { return isHighlighted_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BrowserLook look_;
  Icon icon_;
  bool isHighlighted_;
};

}  // namespace vexo
