#pragma once

#include <QRect>
#include <QWidget>

namespace vexo::test {

// Whether the whole of `widget` is in view: shown, and inside every widget
// that holds it up to its window (a scroll area's viewport, a dialog, the
// window itself), so that no scrolling or resizing is needed to reach it.
inline bool wholeInView(const QWidget* widget) {
  if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
    return false;
  QRect area = widget->rect();
  const QWidget* child = widget;
  for (const QWidget* holder = widget->parentWidget(); holder;
       child = holder, holder = holder->parentWidget()) {
    area.translate(child->pos());
    if (!holder->rect().contains(area)) return false;
    if (holder->isWindow()) break;
  }
  return true;
}

}  // namespace vexo::test
