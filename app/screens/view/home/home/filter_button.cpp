#include "view/home/home/filter_button.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringLiteral>
#include <QWidget>

#include "controls/home_style.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"

namespace vexo {

FilterButton::FilterButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Filter"));
}

void FilterButton::setMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void FilterButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FilterButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FilterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, hovered_ ? palette::slate50 : palette::white);
  p.setPen(QPen(palette::borderLight, 1));
  p.drawPath(shape);
  icons::paint(p, QRectF(12, 12, 20, 20), Icon::filter, palette::richBlack);
  if (marked_) {
    p.setPen(QPen(palette::white, 1.5));
    p.setBrush(palette::danger);
    p.drawEllipse(QRectF(width() - 13, 4, 9, 9));
  }
}

}  // namespace vexo
