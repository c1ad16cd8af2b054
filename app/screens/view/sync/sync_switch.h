#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace vexo {

// An on/off switch of the options cards: dark track when on, grey when off;
// the knob slides over 150 ms.
class SyncSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SyncSwitch(bool on, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {46, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal knob_ = 0;
  QVariantAnimation* knobAnimation_;
};

}  // namespace vexo
