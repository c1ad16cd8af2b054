/*
 * Builds fonts in the application's font family at a rounded pixel size, and copies colours with a
 * new alpha.
 */
#include "view/home/offline/offline_style.h"

#include <QApplication>

namespace vexo::offline_style {

QFont textFont(qreal pixelSize, int weight) {
  QFont f(QApplication::font().family());
  f.setPixelSize(qRound(pixelSize));
  f.setWeight(QFont::Weight(weight));
  return f;
}

QColor withAlpha(const QColor& color, qreal opacity) {
  QColor c = color;
  c.setAlphaF(float(opacity));
  return c;
}

}  // namespace vexo::offline_style
