#pragma once

#include "controls/kit_button.h"
#include "view/browser/browser_look.h"

class QGraphicsDropShadowEffect;
class QVariantAnimation;

namespace vexo {

// The black header action of the browser pages: `icon` and `label` in
// white, over a soft shadow. On the folders page the shadow deepens while
// the pointer is over it (black at 40 %, blur 20 in place of 25 %, blur 12)
// and the button shrinks to 98 % while the primary button is held down; on
// the files page it keeps one look. Changes animate over 200 ms.
class ModernButton : public KitButton {
  Q_OBJECT
 public:
  ModernButton(BrowserLook look, Icon icon, const QString& label, std::function<void()> onTap,
               QWidget* parent = nullptr);

  // The size the button is drawn at, 1 or 0.98 while pressed (folders page).
  qreal drawnScale() const { return scale(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hoverMoved() override { applyShadow(); }

 private:
  void setPressed(bool pressed);
  void applyShadow();

  BrowserLook browserLook_;
  bool isPressed_ = false;
  QVariantAnimation* pressFade_ = nullptr;
  QGraphicsDropShadowEffect* shadow_;
};

}  // namespace vexo
