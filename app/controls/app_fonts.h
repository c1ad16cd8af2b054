#pragma once

#include <QFont>

namespace vexo::app_fonts {

// Montserrat at `pixelSize` logical pixels and a CSS-like weight (100 to 900).
QFont montserrat(qreal pixelSize, int weight = 400);

}  // namespace vexo::app_fonts
