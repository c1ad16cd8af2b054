/*
 * Fills in the folder card's parts of CompactGridCard: two corner buttons, the fixed "Folder"
 * detail line and an indigo folder tile. setFields compares folder paths before it replaces the
 * fields, so showSelection animates the frame only when the grid binds the same folder again.
 */
#include "view/browser/compact_folder_grid_card.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "view/browser/card_painting.h"

namespace vexo {

// Delete is listed first, so it takes slot 0 (the rightmost) and edit sits to its left. The name's
// line starts 50 above the bottom edge and the "Folder" line starts 22 below that.
CompactFolderGridCard::CompactFolderGridCard(QWidget* parent)
    : CompactGridCard({{kDeletePart, Icon::deleteBin, palette::red500},
                       {kEditPart, Icon::edit, palette::blue500}},
                      kEditPart, kDeletePart, 50, parent) {
  setObjectName(QStringLiteral("CompactFolderGridCard"));
}

void CompactFolderGridCard::setFields(Fields fields) {
  // This must be compared before the move, because fields_ is replaced on the next line. A
  // different path means the grid has reused this card for another folder.
  const bool sameFolder = fields_.folder.path == fields.folder.path;
  fields_ = std::move(fields);
  showSelection(sameFolder, fields_.isSelected);
  update();
}

QString CompactFolderGridCard::detailText() const { return QStringLiteral("Folder"); }

void CompactFolderGridCard::paintTile(QPainter& p) {
  const QRectF tile(card_painting::kInset, card_painting::kInset, 40, 40);
  QPainterPath tileShape;
  tileShape.addRoundedRect(tile, 10, 10);
  p.fillPath(tileShape, palette::withAlpha(palette::folderIndigo, 0.12));
  // Insetting the 40 by 40 tile by 9 on each side leaves a 22 by 22 icon area.
  icons::paint(p, tile.adjusted(9, 9, -9, -9), Icon::folderCached, palette::folderIndigo);
}

}  // namespace vexo
