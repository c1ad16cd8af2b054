#pragma once

#include <QWidget>

namespace vexo::routes {

// The screens that navigation builds afresh each time it goes to them.
QWidget* makeSplash();
QWidget* makeLogin();
QWidget* makeMainView();

// Gives the session the screens that signing out and a refused token lead to.
void installSessionRoutes();

}  // namespace vexo::routes
