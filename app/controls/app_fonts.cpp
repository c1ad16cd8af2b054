/*
 * Builds a Montserrat font; the size is rounded to at least one pixel and the weight is clamped to
 * 100–900.
 */
#include "controls/app_fonts.h"

namespace vexo::app_fonts {

QFont montserrat(qreal pixelSize, int weight) {
  QFont font(QStringLiteral("Montserrat"));
  font.setPixelSize(qMax(1, qRound(pixelSize)));
  font.setWeight(QFont::Weight(qBound(100, weight, 900)));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace vexo::app_fonts
