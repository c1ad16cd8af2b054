#pragma once

#include <QLineF>
#include <QList>

#include "controls/look/icons.h"

namespace vexo {

// The faint grid behind the branding pane: vertical lines every 40 pixels
// from x = 0 while x < width, then horizontal lines every 40 from y = 0 while
// y < height; 1 pixel wide, white at 3% opacity.
class GridPainter {
 public:
  static QList<QLineF> lines(const QSizeF& size);
  static void paint(QPainter& painter, const QSizeF& size);
};

}  // namespace vexo
