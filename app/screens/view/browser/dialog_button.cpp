#include "view/browser/dialog_button.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

DialogButton::DialogButton(BrowserLook look, const QString& label, std::function<void()> onTap,
                           bool isPrimary, bool isDestructive, QWidget* parent)
    : BrowserButton(std::move(onTap), parent),
      look_(look),
      isPrimary_(isPrimary),
      isDestructive_(isDestructive) {
  setObjectName(QStringLiteral("DialogButton"));
  setText(label);
  setAccessibleName(label);
  setMinimumHeight(46);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool DialogButton::isFilled() const {
  return look_ == BrowserLook::folders ? isPrimary_ : isDestructive_;
}

void DialogButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = hoverValue();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  QColor textColor;
  if (isFilled()) {
    QColor fill;
    if (look_ == BrowserLook::folders) {
      fill = isDestructive_ ? palette::red500 : palette::black;
      fill.setAlphaF(1.0 - 0.10 * t);
    } else {
      fill = palette::blend(palette::red500, palette::red600, t);
    }
    p.fillPath(shape, fill);
    textColor = palette::white;
  } else {
    p.fillPath(shape, palette::blend(palette::white, palette::gray100, t));
    p.setPen(QPen(palette::gray200, 1));
    p.drawPath(shape);
    textColor = palette::gray600;
  }
  p.setFont(text_styles::largeLabel());
  p.setPen(textColor);
  p.drawText(box, Qt::AlignCenter, text());
}

}  // namespace vexo
