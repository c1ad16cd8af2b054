#pragma once

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

namespace vexo {

// The on/off switch of the mode card (on: offline); the knob slides over 150 ms.
class ModeSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ModeSwitch(QWidget* parent = nullptr);
  // Shows `on` without reporting a toggle.
  void setOn(bool on);
  QSize sizeHint() const override { return {46, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;

 private:
  qreal knob_ = 0;
  QVariantAnimation* knobAnimation_;
};

}  // namespace vexo
