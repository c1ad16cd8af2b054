/*
 * Builds the background grid as a list of lines and strokes them in one call, saving and restoring
 * the painter around it.
 */
#include "view/init_screen/grid_painter.h"

#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPen>

#include "controls/look/icons.h"
#include "controls/look/palette.h"

namespace vexo {

QList<QLineF> GridPainter::lines(const QSizeF& size) {
  QList<QLineF> result;
  // A 100 by 50 size gives verticals at 0, 40 and 80 and horizontals at 0 and 40, five lines in
  // all.
  for (qreal x = 0; x < size.width(); x += 40) result.append(QLineF(x, 0, x, size.height()));
  for (qreal y = 0; y < size.height(); y += 40) result.append(QLineF(0, y, size.width(), y));
  return result;
}

void GridPainter::paint(QPainter& painter, const QSizeF& size) {
  painter.save();
  // qRound(255 * 0.03) rounds 7.65 to an alpha of 8 out of 255.
  painter.setPen(QPen(palette::withAlpha255(palette::white, qRound(255 * 0.03)), 1));
  painter.drawLines(lines(size));
  painter.restore();
}

}  // namespace vexo
