/*
 * Judges the mobile layout by the top-level window's width; a null widget is never mobile.
 */
#include "controls/responsive.h"

#include <QWidget>

namespace vexo {

bool Responsive::isMobile(const QWidget* context) {
  if (!context) return false;
  const QWidget* window = context->window();
  return isMobileWidth(window ? window->width() : context->width());
}

}  // namespace vexo
