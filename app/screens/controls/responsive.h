#pragma once

#include <QtGlobal>

class QWidget;

namespace vexo {

// The one layout breakpoint: a window narrower than 850 logical pixels is laid
// out as on a small screen.
class Responsive {
 public:
  static constexpr qreal kMobileBelow = 850;

  // True when the window holding `context` is narrower than 850 logical pixels.
  static bool isMobile(const QWidget* context);
  static bool isMobileWidth(qreal width) { return width < kMobileBelow; }
};

}  // namespace vexo
