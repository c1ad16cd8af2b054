#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vexo {

// The loading indicator: a 100 x 100 box in the middle of its space holding
// an ink-drop animation 48 across in palette::steelBlue.
class LoadingWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingWidget(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {100, 100}; }
  QSize minimumSizeHint() const override { return {100, 100}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation* phase_;
};

}  // namespace vexo
