#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <functional>

#include "controls/look/icons.h"

namespace vexo {

// A small square button that shows one icon on a rounded box; the box takes
// its "hot" colours while the pointer is over it or it is held down. A box
// without an outline fills the whole button, one with an outline stands half
// a pixel in so the line stays sharp.
class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Look {
    int size;
    qreal radius;
    QColor fill;  // transparent: no box until hot
    QColor hotFill;
    QColor border;  // transparent: no outline
    QColor hotBorder;
    QRectF iconRect;
    QColor ink;
  };
  IconButton(Icon icon, const Look& look, std::function<void()> onTap, QWidget* parent);
  QSize sizeHint() const override { return {look_.size, look_.size}; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  Look look_;
};

}  // namespace vexo
