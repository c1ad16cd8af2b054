/*
 * Holds the save's close delay as one shared, changeable value, and closes a form's dialog by
 * walking up from the form to the nearest widget the navigator has a route for.
 */
#include "view/entry/entry_dialog.h"

#include <ui_engine/ui_app.h>

namespace vexo::entry_dialog {

int& closeDelayMs() {
  static int ms = 400;
  return ms;
}

bool close(QWidget* form) {
  ui::Navigator* navigator = form ? ui::Navigator::of(form) : nullptr;
  if (!navigator) return false;
  for (QWidget* w = form; w && w != navigator; w = w->parentWidget()) {
    if (navigator->routeOf(w)) return navigator->popRoute(w);
  }
  return false;
}

QPointer<ui::Navigator> navigatorOf(QWidget* form) {
  return form ? ui::Navigator::of(form) : ui::Navigator::root();
}

}  // namespace vexo::entry_dialog
