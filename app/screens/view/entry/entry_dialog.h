#pragma once

#include <QPointer>

class QWidget;

namespace ui {
class Navigator;
}

// What the record forms share about the dialog that holds them.
namespace vexo::entry_dialog {

// How long a form waits after a confirmed save before it closes (tests
// shorten it).
int& closeDelayMs();

// Closes the dialog route that holds `form` (the form or one of its
// ancestors is the route's widget). False when none is on the stack.
bool close(QWidget* form);

// The navigator that holds `form`: a toast shown over it stays when the
// form's dialog goes.
QPointer<ui::Navigator> navigatorOf(QWidget* form);

}  // namespace vexo::entry_dialog
