/*
 * Implements a sidebar row that is painted by hand and reacts to hover and clicks. Hover and
 * selection both feed animateBackground, which fades a white overlay toward 0.16 when selected,
 * 0.08 when only hovered, or 0, always starting from the current value. Expanded rows paint an
 * icon and a label; collapsed rows paint only a centred icon and show the label as a tooltip.
 */
#include "view/home/shell/sidebar_item.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringLiteral>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "controller/drive_provider.h"
#include "controls/home_style.h"
#include "controls/home_widgets.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

using home_style::easeInOut;

namespace {

constexpr int kItemAnimationMs = 150;

const QColor& kDimWhite = palette::whiteDim;

}  // namespace

SidebarItem::SidebarItem(Icon icon, QString label, bool isLogout, std::function<void()> onTap,
                         QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      label_(std::move(label)),
      isLogout_(isLogout),
      onTap_(std::move(onTap)) {
  // Object names such as sidebarItem_Home make items findable by their label.
  setObjectName(QStringLiteral("sidebarItem_") + label_);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  backgroundAnimation_ = new QVariantAnimation(this);
  backgroundAnimation_->setDuration(kItemAnimationMs);
  backgroundAnimation_->setEasingCurve(easeInOut());
  connect(backgroundAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) {
            // Each step stores the overlay strength and repaints.
            background_ = value.toReal();
            update();
          });
}

void SidebarItem::setSelected(bool selected) {
  // Repeating the same value does not restart the fade.
  if (selected == isSelected_) return;
  isSelected_ = selected;
  animateBackground();
}

void SidebarItem::setExpanded(bool expanded) {
  if (expanded == isExpanded_) return;
  isExpanded_ = expanded;
  // The tooltip carries the label only while collapsed, when the label is not painted.
  setToolTip(expanded ? QString() : label_);
  update();
}

void SidebarItem::animateBackground() {
  // Selection wins over hover: a selected item stays at 0.16 whether or not the pointer is over
  // it.
  const qreal target = isSelected_ ? 0.16 : (isHovered_ ? 0.08 : 0.0);
  backgroundAnimation_->stop();
  backgroundAnimation_->setStartValue(background_);
  backgroundAnimation_->setEndValue(target);
  backgroundAnimation_->start();
  update();
}

QColor SidebarItem::iconColor() const {
  // Dim unless selected or hovered; a lit logout item turns red, and other lit items turn sky
  // blue.
  if (!isLit()) return kDimWhite;
  return isLogout_ ? palette::red400 : palette::sky300;
}

void SidebarItem::enterEvent(QEnterEvent* event) {
  isHovered_ = true;
  animateBackground();
  QWidget::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event) {
  isHovered_ = false;
  animateBackground();
  QWidget::leaveEvent(event);
}

void SidebarItem::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts as a tap only for the left button and only inside the item, so dragging off
  // the item cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    // The handler is copied before the call, so the callable stays alive even if the call replaces
    // onTap_ or tears this item down.
    auto tap = onTap_;
    tap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SidebarItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Below 0.001 the overlay cannot be seen, so the fill is skipped.
  if (background_ > 0.001) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, palette::withAlpha255(palette::white, int(background_ * 255)));
  }
  constexpr int iconSize = 22;
  const qreal iconTop = (height() - iconSize) / 2.0;
  if (!isExpanded_) {
    icons::paint(p, QRectF((width() - iconSize) / 2.0, iconTop, iconSize, iconSize), icon_,
                 iconColor());
    return;
  }
  icons::paint(p, QRectF(14, iconTop, iconSize, iconSize), icon_, iconColor());
  p.setFont(isSelected_ ? text_styles::strongLabel() : text_styles::searchText());
  p.setPen(isLit() ? palette::white : palette::whiteSoft);
  // The label starts after 14 padding, a 22 icon and a 14 gap, at x 50, and leaves 8 on the right;
  // e.g. a 232-wide item gives the text 174.
  p.drawText(QRectF(14 + iconSize + 14, 0, width() - 14 - iconSize - 14 - 8, height()),
             Qt::AlignLeft | Qt::AlignVCenter, label_);
}

}  // namespace vexo
