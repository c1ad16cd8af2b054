/*
 * Draws the spreadsheet's header sections and turns clicks on them into column signals. Each
 * section's kind is read from the model's header data under kKindRole. gridColumnAt maps a section
 * to a grid column, or to -1 for the index and bin sections, and painting, left clicks and right
 * clicks all go through that lookup. Left clicks reach QHeaderView's sectionClicked, which the
 * constructor turns into columnClicked; right clicks are handled here and never reach the base
 * class. applySectionSizes sets each width from its section's kind, so it has to run again
 * whenever the model's columns change.
 */
#include "view/spreadsheet/spreadsheet_header_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

namespace vexo {

using Kind = SpreadsheetTableModel::Kind;

SpreadsheetHeaderView::SpreadsheetHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("spreadsheetHeader"));
  setSectionsClickable(true);
  setHighlightSections(false);
  // Fixed mode keeps the user from dragging widths, so widths change only through the default size
  // and applySectionSizes.
  setSectionResizeMode(QHeaderView::Fixed);
  setDefaultSectionSize(kColumnWidth);
  // The minimum equals the edge width so the 60-wide corner and closing sections can be that
  // narrow; any larger minimum would widen them.
  setMinimumSectionSize(kEdgeWidth);
  setStretchLastSection(false);
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  // The corner and bin sections map to -1, so clicking them emits nothing.
  connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
    const int column = gridColumnAt(section);
    if (column >= 0) emit columnClicked(column);
  });
}

// Keeps the base class's width hint but reports the same fixed height that the constructor sets.
QSize SpreadsheetHeaderView::sizeHint() const { return {QHeaderView::sizeHint().width(), kHeight}; }

void SpreadsheetHeaderView::applySectionSizes() {
  const int n = count();
  // Only sections off their width are resized: a grid of 100,000 columns
  // has two.
  for (int section = 0; section < n; ++section) {
    // Example: the corner and bin sections get 60 and every other section gets 180.
    const int wanted = gridColumnAt(section) < 0 ? kEdgeWidth : kColumnWidth;
    if (sectionSize(section) != wanted) resizeSection(section, wanted);
  }
}

int SpreadsheetHeaderView::gridColumnAt(int section) const {
  // Without a model there are no kinds to read, so every section counts as an edge cell.
  if (!model()) return -1;
  const auto kind =
      Kind(model()->headerData(section, Qt::Horizontal, SpreadsheetTableModel::kKindRole).toInt());
  if (kind == Kind::index || kind == Kind::bin) return -1;
  // The model's own mapping turns a text or image section into its grid column.
  return SpreadsheetTableModel::gridColumn(section);
}

void SpreadsheetHeaderView::mousePressEvent(QMouseEvent* event) {
  // Right clicks are consumed here, so the base class neither presses the section nor emits
  // sectionClicked; on edge sections they do nothing.
  if (event->button() == Qt::RightButton) {
    const int column = gridColumnAt(logicalIndexAt(event->position().toPoint()));
    if (column >= 0) emit columnMenuRequested(column, event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QHeaderView::mousePressEvent(event);
}

void SpreadsheetHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                         int logicalIndex) const {
  if (!model()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(rect, palette::slate100);
  painter->setPen(palette::slate300);
  // The right and bottom edges get a separator line; the left edge gets none because the
  // neighbouring section draws its own right edge.
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());

  const auto kind = Kind(
      model()->headerData(logicalIndex, Qt::Horizontal, SpreadsheetTableModel::kKindRole).toInt());
  switch (kind) {
    case Kind::index:
      painter->setFont(text_styles::emphasis());
      painter->setPen(palette::slate700);
      painter->drawText(rect, Qt::AlignCenter, QStringLiteral("#"));
      break;
    case Kind::bin:
      icons::paint(*painter, QRectF(rect.center().x() - 9, rect.center().y() - 9, 18, 18),
                   Icon::deleteOutline, palette::slate400);
      break;
    case Kind::text:
    case Kind::image: {
      // Inside 12 px of left and 10 px of right padding: an 18 px kind icon, an 8 px gap, the
      // name, a 6 px gap and an 18 px drop-down mark. Example: a 180-wide section leaves 158 px
      // inside and 108 px for the name.
      const QRect inner = rect.adjusted(12, 0, -10, 0);
      const int mid = inner.center().y();
      icons::paint(*painter, QRectF(inner.left(), mid - 9, 18, 18),
                   kind == Kind::image ? Icon::image : Icon::notes, palette::slate600);
      icons::paint(*painter, QRectF(inner.right() - 18, mid - 9, 18, 18), Icon::expandMore,
                   palette::slate500);
      const QRect textRect(inner.left() + 26, inner.top(), inner.width() - 26 - 24, inner.height());
      const QFont font = text_styles::emphasis();
      painter->setFont(font);
      painter->setPen(palette::slate800);
      const QString name = model()->headerData(logicalIndex, Qt::Horizontal).toString();
      painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        QFontMetrics(font).elidedText(name, Qt::ElideRight, textRect.width()));
      break;
    }
  }
  painter->restore();
}

}  // namespace vexo
