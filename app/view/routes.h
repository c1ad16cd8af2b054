#pragma once

#include <QWidget>

namespace vexo::routes {

// The screens that navigation builds afresh each time it goes to them.
QWidget* makeSplash();
QWidget* makeLogin();
QWidget* makeMainView();

}  // namespace vexo::routes
