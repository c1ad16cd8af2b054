// What the browser's suites share: finding and answering the dialogs and
// the outcome snack bars over a navigator.
#pragma once

#include <ui_engine/ui_app.h>

#include <QLabel>
#include <QTest>

#include "controls/floating_notice.h"

namespace vexo::test {

// The dialog or page of type T on top of `nav`, once it is there (null when
// it does not come).
template <class T>
T* waitForTop(ui::Navigator& nav) {
  T* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = qobject_cast<T*>(nav.top())) != nullptr; }, 10000);
  return found;
}

// The outcome snack bar shown over `nav` now, when there is one.
inline FloatingNotice* shownSnack(ui::Navigator& nav) {
  for (FloatingNotice* bar : nav.findChildren<FloatingNotice*>(QStringLiteral("SnackBar")))
    if (bar->isVisible()) return bar;
  return nullptr;
}

// Waits for the next snack bar over `nav`, closes it (so that the one
// queued behind it shows) and gives "<kind>: <text>"; "<none>" when none
// comes.
inline QString takeSnack(ui::Navigator& nav) {
  FloatingNotice* bar = nullptr;
  if (!QTest::qWaitFor([&] { return (bar = shownSnack(nav)) != nullptr; }, 30000))
    return QStringLiteral("<none>");
  const QString text = bar->property("snackKind").toString() + QStringLiteral(": ") +
                       bar->findChild<QLabel*>(QStringLiteral("snackText"))->text();
  bar->dismiss();
  return text;
}

}  // namespace vexo::test
