/*
 * Draws a checkable, auto-exclusive button by hand, so sibling tiles under one parent act as radio
 * buttons. Enter and leave events track the hover state and repaint. paintEvent draws the rounded
 * card, the icon tile, an optional check circle, and either the label alone or the label above a
 * wrapped description. Colours follow checked first, then hovered, then the default.
 */
#include "view/spreadsheet/spreadsheet_choice_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

SpreadsheetChoiceTile::SpreadsheetChoiceTile(Icon icon, QString label, QString description,
                                             QWidget* parent)
    : QAbstractButton(parent),
      icon_(icon),
      label_(std::move(label)),
      description_(std::move(description)) {
  setCheckable(true);
  // Checking one tile unchecks the other auto-exclusive buttons that share its parent.
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setText(label_);
  setAccessibleName(label_);
}

QSize SpreadsheetChoiceTile::sizeHint() const {
  // A label-only tile is 160x52; one with a description is 440x84.
  return description_.isEmpty() ? QSize(160, 52) : QSize(440, 84);
}

void SpreadsheetChoiceTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SpreadsheetChoiceTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SpreadsheetChoiceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool chosen = isChecked();
  // Inset by one pixel so the border, up to 2 pixels wide, is not clipped at the widget's edges.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRoundedRect(box, 10, 10);
  // A checked tile keeps its highlight whether hovered or not.
  p.fillPath(path, chosen ? palette::indigo50 : hovered_ ? palette::slate50 : palette::white);
  p.setPen(QPen(chosen ? palette::accent : palette::slate200, chosen ? 2 : 1));
  p.drawPath(path);

  const qreal tile = 36;
  // A 36-pixel tile, 12 from the left and vertically centred. Its 8-pixel inset below leaves a
  // 20-pixel icon.
  const QRectF tileRect(box.left() + 12, box.center().y() - tile / 2, tile, tile);
  QPainterPath tilePath;
  tilePath.addRoundedRect(tileRect, 8, 8);
  p.fillPath(tilePath, chosen ? palette::withAlpha(palette::accent, 0.15) : palette::slate100);
  icons::paint(p, tileRect.adjusted(8, 8, -8, -8), icon_,
               chosen ? palette::accent : palette::slate600);

  // The text runs up to 12 pixels from the right edge. With a description, it stops at the
  // 22-pixel mark circle less a 10-pixel gap.
  qreal right = box.right() - 12;
  if (!description_.isEmpty()) {
    const QRectF mark(right - 22, box.center().y() - 11, 22, 22);
    if (chosen) {
      p.setPen(Qt::NoPen);
      p.setBrush(palette::accent);
      p.drawEllipse(mark);
      icons::paint(p, mark.adjusted(4, 4, -4, -4), Icon::check, palette::white);
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(palette::slate300, 1.5));
      p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
    right = mark.left() - 10;
  }

  const qreal left = tileRect.right() + 12;
  const QFont labelFont = text_styles::strongLabel();
  p.setPen(chosen ? palette::accent : palette::slate800);
  p.setFont(labelFont);
  if (description_.isEmpty()) {
    p.drawText(QRectF(left, box.top(), right - left, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label_);
    return;
  }
  p.drawText(QRectF(left, box.top() + 12, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
             label_);
  p.setFont(text_styles::smallLabel());
  p.setPen(palette::slate500);
  // In the 84-high tile the box is 82 high, so the description gets 42 pixels starting 34 below
  // the top, under the 22-pixel label line.
  p.drawText(QRectF(left, box.top() + 34, right - left, box.height() - 40),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, description_);
}

}  // namespace vexo
