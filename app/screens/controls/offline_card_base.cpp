/*
 * Tracks one left press at a time: the press stores the part the subclass's hitTest finds, and
 * only the card part starts the single-shot timer; the release stops the timer and calls activate
 * only when no long press fired and the pointer is still in the card over the same part. Leaving
 * or hiding clears the timer and the stored part. The static helpers give subclasses a shared grid
 * hit order, action dispatch, corner button layout and painting, and fades that can be reversed
 * midway.
 */
#include "controls/offline_card_base.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/look/palette.h"

namespace vexo {

OfflineCardBase::OfflineCardBase(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  longPressTimer_.setSingleShot(true);
  longPressTimer_.setInterval(500);
  // Setting both flags makes the release that follows a long press return early, so the held press
  // clicks nothing.
  connect(&longPressTimer_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    pressedPart_ = -1;
    longPress();
  });
}

void OfflineCardBase::setHovered(bool hovered) {
  // Compared first so that hoverChanged, a redraw by default, runs only on a real change;
  // mouseMoveEvent calls this at each move.
  if (isHovered_ == hovered) return;
  isHovered_ = hovered;
  hoverChanged();
}

void OfflineCardBase::enterEvent(QEnterEvent*) { setHovered(true); }

void OfflineCardBase::leaveEvent(QEvent*) {
  setHovered(false);
  // A release after the pointer has left must not click, so the pending long press and the stored
  // part are dropped here.
  longPressTimer_.stop();
  pressedPart_ = -1;
}

void OfflineCardBase::hideEvent(QHideEvent* event) {
  // A card put aside by the grid comes back for another entry.
  QWidget::hideEvent(event);
  longPressTimer_.stop();
  pressedPart_ = -1;
  setHovered(false);
}

void OfflineCardBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Cleared at each press, or a long press earlier would swallow every later click.
  longPressed_ = false;
  pressedPart_ = hitTest(event->position().toPoint());
  // Only the card itself takes a long press.
  if (pressedPart_ == kCardPart) longPressTimer_.start();
}

void OfflineCardBase::mouseMoveEvent(QMouseEvent* event) {
  // With mouse tracking on, moves arrive with no button held; this restores hover when the pointer
  // is inside but the flag is off, for instance after a hide cleared it.
  if (!isHovered_ && rect().contains(event->position().toPoint())) setHovered(true);
  QWidget::mouseMoveEvent(event);
}

void OfflineCardBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPressTimer_.stop();
  const int part = pressedPart_;
  pressedPart_ = -1;
  // Example: a press on the delete button (part 3) released over the card body gives hitTest 0,
  // not 3, so nothing is activated.
  if (longPressed_ || part < 0) return;
  if (!rect().contains(event->position().toPoint())) return;
  if (hitTest(event->position().toPoint()) != part) return;
  activate(part);
}

QVariantAnimation* OfflineCardBase::makeFade(QObject* parent, int ms, QEasingCurve curve) {
  auto* fade = new QVariantAnimation(parent);
  fade->setDuration(ms);
  fade->setEasingCurve(curve);
  // Start and end are both 0, so an unstarted fade reads 0 until fadeTo first moves it.
  fade->setStartValue(0.0);
  fade->setEndValue(0.0);
  return fade;
}

void OfflineCardBase::fadeTo(QVariantAnimation* fade, qreal current, bool on) {
  const qreal target = on ? 1.0 : 0.0;
  // Already running toward the target, or idle at it: nothing to do. Otherwise the fade restarts
  // from `current`, so a reversal midway (0.4 heading to 1, then off) runs from 0.4 down to 0 with
  // no jump.
  if (fade->state() == QAbstractAnimation::Running && fade->endValue().toReal() == target) return;
  if (fade->state() != QAbstractAnimation::Running && current == target) return;
  fade->stop();
  fade->setStartValue(current);
  fade->setEndValue(target);
  fade->start();
}

int OfflineCardBase::hitGridPart(const QPoint& pos, const QRectF& checkBox,
                                 const QRectF& deleteButton, const QRectF& downloadButton) {
  // The order settles overlaps: the check box, grown by 6 px on each side, wins over delete, and
  // delete over download.
  if (!checkBox.isNull() && checkBox.adjusted(-6, -6, 6, 6).contains(pos)) return kCheckBoxPart;
  if (!deleteButton.isNull() && deleteButton.contains(pos)) return kDeletePart;
  if (!downloadButton.isNull() && downloadButton.contains(pos)) return kDownloadPart;
  return kCardPart;
}

void OfflineCardBase::runGridPart(int part, const std::function<void()>& onTap,
                                  const std::function<void()>& onCheckBox,
                                  const std::function<void()>& onDownload,
                                  const std::function<void()>& onDelete) {
  std::function<void()> action;
  switch (part) {
    case kCheckBoxPart:
      action = onCheckBox;
      break;
    case kDownloadPart:
      action = onDownload;
      break;
    case kDeletePart:
      action = onDelete;
      break;
    default:
      // The card part and any number outside the known parts both run onTap.
      action = onTap;
      break;
  }
  // An action left empty is skipped, so a card may bind only some of them.
  if (action) action();
}

QRectF OfflineCardBase::cornerButtonRect(int slot, int size, int inset) const {
  // Slots step leftward by size plus 6. Example: width 200, size 32, inset 8: slot 0 spans x 160
  // to 192, slot 1 spans 122 to 154.
  const qreal right = width() - inset - slot * (size + 6);
  return QRectF(right - size, inset, size, size);
}

void OfflineCardBase::paintCornerButton(QPainter& p, const QRectF& rect, Icon icon,
                                        const QColor& color, int shadowAlpha) {
  p.setPen(Qt::NoPen);
  p.setBrush(palette::withAlpha255(palette::black, shadowAlpha));
  // The shadow disc goes first, one pixel lower; the white disc over it leaves only its lower rim
  // showing.
  p.drawEllipse(rect.translated(0, 1));
  p.setBrush(palette::white);
  p.drawEllipse(rect);
  icons::paint(p, rect.adjusted(6, 6, -6, -6), icon, color, 2.0);
}

}  // namespace vexo
