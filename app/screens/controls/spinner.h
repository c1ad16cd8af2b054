#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vexo {

// A turning arc: the busy mark of buttons and dialogs. It animates only
// while visible.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(int size, const QColor& color, qreal strokeWidth = 2.0, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  QColor color_;
  qreal stroke_;
  QVariantAnimation* turn_;
};

}  // namespace vexo
