/*
 * Draws an icon-only button. paintEvent reads the base's hover value and fades in a rounded grey
 * ground, plus a border on folders, by that amount, then draws the 22-pixel icon centred on top.
 */
#include "view/browser/hover_icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"

namespace vexo {

HoverIconButton::HoverIconButton(BrowserLook look, Icon icon, std::function<void()> onTap,
                                 const QString& tooltip, QWidget* parent)
    : BrowserButton(std::move(onTap), parent), look_(look), icon_(icon) {
  setObjectName(QStringLiteral("HoverIconButton"));
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setFixedSize(sizeHint());
}

void HoverIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = hoverValue();
  // The box is inset half a pixel so the 1-pixel border lies on pixel centres inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // At hover 0 nothing is drawn behind the icon; at 0.5 the ground and border are at half opacity.
  if (t > 0) {
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, palette::withAlpha(palette::gray100, t));
    if (look_ == BrowserLook::folders) {
      p.setPen(QPen(palette::withAlpha(palette::gray200, t), 1));
      p.drawPath(shape);
    }
  }
  const qreal side = 22;
  icons::paint(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
               icon_, palette::gray800);
}

}  // namespace vexo
