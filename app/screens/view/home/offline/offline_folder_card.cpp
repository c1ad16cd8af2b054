/*
 * Paints and hit-tests the card of one sub-folder. setFields stores the folder and its callbacks,
 * then repaints. What appears depends on those fields and on the hover state kept by
 * OfflineCardBase: the check box shows in selection mode, when selected or when hovered; the two
 * round corner buttons show only while hovered; the item-count badge shows only outside selection
 * mode and without hover. hitTest passes empty rectangles for hidden parts, and activate hands the
 * part that was hit to runGridPart together with the four callbacks.
 */
#include "view/home/offline/offline_folder_card.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/count_text.h"
#include "utils/offline_format.h"

namespace vexo {

namespace {
// Corner radius of the card outline, shared by the fill, the clip of the upper tint and the
// border.
constexpr qreal kRadius = 14;
// Side length of the round delete and download buttons.
constexpr qreal kRoundButton = 28;
const QColor& kFolder = palette::folderIndigo;
}  // namespace

QString FolderItem::formattedDate(const QDateTime& now) const {
  // Unlike file cards, which use "dd/MM/yyyy", the fallback date here has no leading zeros on day
  // or month.
  return offline_format::ageText(modified, now, QStringLiteral("d/M/yyyy"));
}

OfflineFolderCard::OfflineFolderCard(QWidget* parent) : OfflineCardBase(parent) {
  setObjectName(QStringLiteral("OfflineFolderCard"));
}

void OfflineFolderCard::setFields(Fields fields) {
  fields_ = std::move(fields);
  // Everything is drawn in paintEvent from fields_, so new fields only need a repaint.
  update();
}

bool OfflineFolderCard::checkBoxShown() const {
  // A selected card keeps its box after the pointer leaves, so the selection stays visible outside
  // selection mode.
  return fields_.isSelectionMode || fields_.isSelected || isHovered();
}

// The badge and the corner buttons never appear together: the buttons need hover, the badge needs
// its absence.
bool OfflineFolderCard::badgeShown() const { return !fields_.isSelectionMode && !isHovered(); }

QString OfflineFolderCard::badgeText() const {
  // count_text chooses "item" or "items" by the count; itemCount includes hidden entries, so the
  // number can exceed what the folder's own page lists.
  return count_text::of(fields_.folder.itemCount, QStringLiteral("item"), QStringLiteral("items"));
}

QRectF OfflineFolderCard::checkBoxRect() const { return QRectF(12, 12, 20, 20); }

QRectF OfflineFolderCard::roundButtonRect(int slot) const {
  // Slot 0 holds the delete button and slot 1 the download button, matching the order in
  // paintEvent.
  return cornerButtonRect(slot, kRoundButton, 10);
}

int OfflineFolderCard::hitTest(const QPoint& pos) const {
  // An empty QRectF contains no point, so a part that is not drawn can never be hit.
  return hitGridPart(pos, checkBoxShown() ? checkBoxRect() : QRectF(),
                     isHovered() ? roundButtonRect(0) : QRectF(),
                     isHovered() ? roundButtonRect(1) : QRectF());
}

void OfflineFolderCard::activate(int part) {
  // The check box toggles the selection, as a long press does.
  runGridPart(part, fields_.onTap, fields_.onLongPress, fields_.onDownload, fields_.onDelete);
}

void OfflineFolderCard::longPress() {
  // Forwarded only when a handler is set; without one, a long press does nothing.
  if (fields_.onLongPress) fields_.onLongPress();
}

void OfflineFolderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = fields_.isSelected;
  const bool hovered = isHovered();
  const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath shape;
  shape.addRoundedRect(outer, kRadius, kRadius);
  // The selected card gets a light indigo ground across its whole rounded shape.
  p.fillPath(shape, selected ? palette::indigo50 : palette::surface);

  // Upper part: the folder glyph on a tinted ground.
  const qreal upperHeight = height() * 0.55;
  // The upper part takes 55% of the height: on a 200 px card it is 110 px, and the text block
  // starts at 120 px and is 72 px tall.
  const QRectF upper(0, 0, width(), upperHeight);
  p.save();
  // Clipping to the rounded shape keeps the square tint from spilling over the card's rounded top
  // corners.
  p.setClipPath(shape);
  p.fillRect(upper, selected ? palette::withAlpha(palette::accent, 0.10)
                             : palette::withAlpha(kFolder, hovered ? 0.10 : 0.06));
  p.restore();
  // A 48 by 48 folder glyph centred in the tinted upper part.
  icons::paint(p, QRectF(upper.center().x() - 24, upper.center().y() - 24, 48, 48),
               Icon::folderThin, kFolder, 1.6);

  // Lower part: name, "Subfolder", age.
  const QRectF lower(14, upperHeight + 10, width() - 28, height() - upperHeight - 18);
  p.setFont(text_styles::plain(text_styles::emphasis()));
  p.setPen(palette::textTitle);
  p.drawText(
      QRectF(lower.left(), lower.top(), lower.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(p.font()).elidedText(fields_.folder.name, Qt::ElideRight, int(lower.width())));
  p.setFont(text_styles::plain(text_styles::detailMedium()));
  p.setPen(palette::textMuted);
  p.drawText(QRectF(lower.left(), lower.top() + 22, lower.width(), 16),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Subfolder"));
  p.setPen(palette::textFaint);
  p.drawText(QRectF(lower.left(), lower.top() + 40, lower.width(), 16),
             Qt::AlignLeft | Qt::AlignVCenter, fields_.folder.formattedDate());

  if (checkBoxShown()) {
    const QRectF box = checkBoxRect();
    QPainterPath boxShape;
    boxShape.addRoundedRect(box, 5, 5);
    p.fillPath(boxShape, selected ? palette::accent : palette::white);
    p.setPen(QPen(selected ? palette::accent : palette::textFaint, 1.6));
    p.drawPath(boxShape);
    if (selected) icons::paint(p, box.adjusted(3, 3, -3, -3), Icon::checkThin, palette::white, 3.0);
  }
  if (hovered) {
    paintCornerButton(p, roundButtonRect(0), Icon::deleteBin, palette::danger, 25);
    paintCornerButton(p, roundButtonRect(1), Icon::download, palette::emerald500, 25);
  }
  if (badgeShown()) {
    p.setFont(text_styles::plain(text_styles::microStrong()));
    const QString text = badgeText();
    const qreal w = QFontMetricsF(p.font()).horizontalAdvance(text) + 14;
    // The badge sits 10 px from the right and bottom edges; its width is the text width plus 14
    // px, leaving 7 px on each side.
    const QRectF badge(width() - 10 - w, height() - 10 - 20, w, 20);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 10, 10);
    p.fillPath(badgeShape, palette::withAlpha(kFolder, 0.12));
    p.setPen(kFolder);
    p.drawText(badge, Qt::AlignCenter, text);
  }

  // Without clearing the brush, drawPath would refill the shape and cover everything painted
  // above.
  p.setBrush(Qt::NoBrush);
  // Border: accent at 2 px when selected, faint accent on hover, plain border colour otherwise.
  p.setPen(QPen(selected ? palette::accent
                         : (hovered ? palette::withAlpha(palette::accent, 0.35) : palette::border),
                selected ? 2 : 1));
  p.drawPath(shape);
}

}  // namespace vexo
