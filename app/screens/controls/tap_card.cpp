#include "controls/tap_card.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/rounded_panel.h"

namespace vexo {

TapCard::TapCard(const Look& look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), look_(look), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

void TapCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBox(p, rect(), look_.radius, hovered_ ? look_.hoverFill : look_.fill,
                  hovered_ ? look_.hoverBorder : look_.border);
}

void TapCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void TapCard::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// A release outside the card, after a press on it, is a change of mind.
void TapCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
    onTap_();
}

}  // namespace vexo
