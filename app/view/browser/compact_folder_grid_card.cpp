/*
 * Paints one folder card in the grid and turns clicks on it into that folder's callbacks.
 * setFields binds the card to a folder and its callbacks, and paintEvent draws the frame, the
 * tinted tile, the optional buttons and two lines of text from those fields. The selected look is
 * a value frame_ between 0 and 1, fed by frameFade_, so the frame can fade between looks. hitTest
 * maps a point to a part, and activate runs the callback for that part.
 */
#include "view/browser/compact_folder_grid_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "view/browser/browser_button.h"
#include "view/browser/card_painting.h"
#include "view/look/icons.h"
#include "view/look/palette.h"

namespace vexo {

CompactFolderGridCard::CompactFolderGridCard(QWidget* parent)
    : OfflineCardBase(parent), frameFade_(makeFade(this, 150, QEasingCurve::InOutQuad)) {
  setObjectName(QStringLiteral("CompactFolderGridCard"));
  // Each animation step stores the faded value and repaints, so paintEvent reads frame_ and never
  // the selection flag directly.
  connect(frameFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    frame_ = value.toReal();
    update();
  });
}

void CompactFolderGridCard::setFields(Fields fields) {
  // Another folder in this card (the grid reuses cards): no animation from
  // the last one's look.
  const bool sameFolder = fields_.folder.path == fields.folder.path;
  fields_ = std::move(fields);
  if (sameFolder) {
    // Same folder: the frame fades toward its new selected state instead of jumping.
    fadeTo(frameFade_, frame_, fields_.isSelected);
  } else {
    // Stopped first, so a fade still running cannot overwrite the jump to the new folder's look.
    frameFade_->stop();
    frame_ = fields_.isSelected ? 1.0 : 0.0;
  }
  update();
}

bool CompactFolderGridCard::showsButtons() const { return isHovered() || fields_.isSelectionMode; }

QString CompactFolderGridCard::shownName() const {
  return QFontMetrics(card_painting::nameFont())
      .elidedText(fields_.folder.name, Qt::ElideRight, width() - 2 * card_painting::kInset);
}

QRectF CompactFolderGridCard::buttonRect(int slot) const {
  return cornerButtonRect(slot, card_painting::kButton, 10);
}

int CompactFolderGridCard::hitTest(const QPoint& pos) const {
  // The buttons take clicks only while they are drawn. Slot 0 (delete) is checked before slot 1
  // (edit), and anything else counts as the card itself.
  if (showsButtons()) {
    if (buttonRect(0).contains(pos)) return kDeletePart;
    if (buttonRect(1).contains(pos)) return kEditPart;
  }
  return kCardPart;
}

void CompactFolderGridCard::activate(int part) {
  // A copy: the action may bind this card to other fields while it runs.
  const std::function<void()> action = part == kEditPart     ? fields_.onEdit
                                       : part == kDeletePart ? fields_.onDelete
                                                             : fields_.onTap;
  if (action) action();
}

void CompactFolderGridCard::longPress() {
  const std::function<void()> action = fields_.onLongPress;
  if (action) action();
}

void CompactFolderGridCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  card_painting::frame(p, rect(), frame_);

  const QRectF tile(card_painting::kInset, card_painting::kInset, 40, 40);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, 10, 10);
  p.fillPath(tileShape, palette::withAlpha(palette::folderIndigo, 0.12));
  // The tile is 40 by 40 and the icon is inset 9 on each side, so the icon is 22 by 22.
  icons::paint(p, tile.adjusted(9, 9, -9, -9), Icon::folderCached, palette::folderIndigo);

  if (showsButtons()) {
    card_painting::roundButton(p, buttonRect(1), Icon::edit, palette::blue500);
    card_painting::roundButton(p, buttonRect(0), Icon::deleteBin, palette::red500);
  }

  const qreal textLeft = card_painting::kInset;
  const qreal textWidth = width() - 2 * card_painting::kInset;
  p.setFont(card_painting::nameFont());
  p.setPen(palette::gray900);
  // The name row runs from height-50 to height-28, and the detail row from height-28 to height-10.
  // The two rows touch and leave 10 px below.
  p.drawText(QRectF(textLeft, height() - 50, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
             shownName());
  p.setFont(card_painting::detailFont());
  p.setPen(palette::gray500);
  p.drawText(QRectF(textLeft, height() - 28, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Folder"));
}

}  // namespace vexo
