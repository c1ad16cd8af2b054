#pragma once

#include <QAbstractButton>
#include <functional>

class QVariantAnimation;

namespace vexo {

// What the browser's buttons share: a click runs the caller's action, and
// the pointer's arrival and departure move a hover value from 0 to 1 and
// back over 200 ms, which each button draws in its own way.
class BrowserButton : public QAbstractButton {
  Q_OBJECT
 public:
  BrowserButton(std::function<void()> onTap, QWidget* parent);

  bool isHovered() const { return isHovered_; }
  // Tests: the pointer entering or leaving.
  void setHoveredForTest(bool hovered) { setHovered(hovered); }

 protected:
  // 0 plain, 1 hovered, in between while the change animates.
  qreal hoverValue() const { return hover_; }
  // Called as the hover value moves, before the button redraws.
  virtual void hoverMoved() {}
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool hovered);

  std::function<void()> onTap_;
  bool isHovered_ = false;
  qreal hover_ = 0.0;
  QVariantAnimation* hoverFade_;
};

}  // namespace vexo
