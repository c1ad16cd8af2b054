#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vexo {

// An on/off switch: a pill track, grey when off and `onColor` when on, with a
// white knob that slides over 150 ms.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(const QColor& onColor, QWidget* parent = nullptr);
  // Shows `on` without reporting a toggle.
  void setOn(bool on);
  QSize sizeHint() const override { return {46, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor onColor_;
  qreal knob_ = 0;
  QVariantAnimation* knobAnimation_;
};

}  // namespace vexo
