/*
 * Holds what the file and folder cards share. The constructor stores the corner buttons and the
 * part numbers that stand for edit and delete. frameFade_ moves frame_ between 0 (plain) and 1
 * (selected) and repaints on each step. hitTest maps a point to a button's part or to kCardPart,
 * and activate turns that part into the subclass's action. paintEvent draws, in order, the frame,
 * the subclass's tile, the buttons, the name and the detail line.
 */
#include "view/browser/compact_grid_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include "controls/look/palette.h"
#include "view/browser/card_painting.h"

namespace vexo {

CompactGridCard::CompactGridCard(QList<CornerButton> buttons, int editPart, int deletePart,
                                 qreal nameFromBottom, QWidget* parent)
    : OfflineCardBase(parent),
      buttons_(std::move(buttons)),
      editPart_(editPart),
      deletePart_(deletePart),
      nameFromBottom_(nameFromBottom),
      frameFade_(makeFade(this, 150, QEasingCurve::InOutQuad)) {
  // Each animation step stores its value in frame_ and repaints, so paintEvent always draws the
  // current blend between the two looks.
  connect(frameFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    frame_ = value.toReal();
    update();
  });
}

void CompactGridCard::showSelection(bool sameItem, bool isSelected) {
  if (sameItem) {
    fadeTo(frameFade_, frame_, isSelected);
  } else {
    // Another item in this card (the grid reuses cards): no animation from
    // the last one's look.
    frameFade_->stop();
    frame_ = isSelected ? 1.0 : 0.0;
  }
}

bool CompactGridCard::showsButtons() const { return isHovered() || cardActions().isSelectionMode; }

QString CompactGridCard::shownName() const {
  // This uses the same width as the text rectangle in paintEvent, so the returned string is
  // exactly what gets drawn.
  return QFontMetrics(card_painting::nameFont())
      .elidedText(fullName(), Qt::ElideRight, width() - 2 * card_painting::kInset);
}

QRectF CompactGridCard::buttonRect(int slot) const {
  return cornerButtonRect(slot, card_painting::kButton, 10);
}

int CompactGridCard::hitTest(const QPoint& pos) const {
  // Hidden buttons take no clicks: while they are not shown, a click anywhere, even over the
  // corner, lands on the card.
  if (showsButtons()) {
    for (int slot = 0; slot < buttons_.size(); ++slot)
      if (buttonRect(slot).contains(pos)) return buttons_.at(slot).part;
  }
  return kCardPart;
}

std::function<void()> CompactGridCard::otherAction(int) const { return {}; }

void CompactGridCard::activate(int part) {
  // A copy: the action may bind this card to other fields while it runs.
  const Actions& actions = cardActions();
  // The edit and delete parts are checked only after kCardPart. A part that matches none goes to
  // otherAction, whose base version returns an empty function that the next line skips.
  const std::function<void()> action = part == kCardPart     ? actions.onTap
                                       : part == editPart_   ? actions.onEdit
                                       : part == deletePart_ ? actions.onDelete
                                                             : otherAction(part);
  if (action) action();
}

void CompactGridCard::longPress() {
  const std::function<void()> action = cardActions().onLongPress;
  if (action) action();
}

void CompactGridCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  card_painting::frame(p, rect(), frame_);
  paintTile(p);

  if (showsButtons()) {
    for (int slot = int(buttons_.size()) - 1; slot >= 0; --slot)
      card_painting::roundButton(p, buttonRect(slot), buttons_.at(slot).icon,
                                 buttons_.at(slot).color);
  }

  const qreal textLeft = card_painting::kInset;
  const qreal textWidth = width() - 2 * card_painting::kInset;
  p.setFont(card_painting::nameFont());
  p.setPen(palette::gray900);
  // The name band is 22 high and starts nameFromBottom_ above the bottom edge, and the detail band
  // is 18 high right under it. For example, the folder card's 50 puts the name at height-50 to
  // height-28 and the detail at height-28 to height-10.
  p.drawText(QRectF(textLeft, height() - nameFromBottom_, textWidth, 22),
             Qt::AlignLeft | Qt::AlignVCenter, shownName());
  p.setFont(card_painting::detailFont());
  p.setPen(palette::gray500);
  p.drawText(QRectF(textLeft, height() - nameFromBottom_ + 22, textWidth, 18),
             Qt::AlignLeft | Qt::AlignVCenter, detailText());
}

}  // namespace vexo
