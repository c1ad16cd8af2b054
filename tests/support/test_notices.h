#pragma once

#include <ui_engine/ui_app.h>

#include <QLabel>
#include <QString>

namespace vexo::test {

// The text of the `label` of the notice named `holder` over `nav` ("" when
// none is shown).
inline QString shownText(ui::Navigator& nav, const char* holder, const char* label) {
  for (QWidget* w : nav.findChildren<QWidget*>(QString::fromLatin1(holder)))
    if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(label))) return l->text();
  return QString();
}

// The snack bar's or the toast's text shown now ("" when none).
inline QString snackText(ui::Navigator& nav) { return shownText(nav, "SnackBar", "snackText"); }
inline QString toastText(ui::Navigator& nav) { return shownText(nav, "AppToast", "toastText"); }

}  // namespace vexo::test
