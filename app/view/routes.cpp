#include "view/routes.h"

#include <QLabel>
#include <QVBoxLayout>

#include "view/init_screen/desktop_login.h"
#include "view/init_screen/splash.h"

namespace vexo::routes {
namespace {

// Stands where a screen of a later step will be.
QWidget* pending(const QString& name) {
  auto* screen = new QWidget;
  screen->setObjectName(name);
  auto* layout = new QVBoxLayout(screen);
  auto* label = new QLabel(name, screen);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return screen;
}

}  // namespace

QWidget* makeSplash() { return new Splash; }
QWidget* makeLogin() { return new DesktopLogin; }
QWidget* makeMainView() { return pending(QStringLiteral("DesktopMainView")); }

}  // namespace vexo::routes
