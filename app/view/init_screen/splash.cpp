/*
 * Shows the logo centred on white and, the first time the splash is shown, decides where the app
 * goes. It loads the stored token and reads the logged-in flag and doctor id from preferences.
 * After delayMs it replaces itself on the navigator: with the main view when all three are
 * present, otherwise with the login screen.
 */
#include "view/init_screen/splash.h"

#include <ui_engine/ui_app.h>

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "services/auth/token_store.h"
#include "utils/assets.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/look/palette.h"
#include "view/routes.h"

namespace vexo {

// Returns a reference to one static, so a change made through it holds for every later splash; the
// value is 2000 ms until then.
int& Splash::delayMs() {
  static int delay = 2000;
  return delay;
}

Splash::Splash(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Splash"));
  logo_ = QPixmap(assets::path(QStringLiteral("asstes/icons/vexologo.png")));
}

void Splash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::white);
  if (logo_.isNull()) return;
  // The logo in a 300 x 150 box, centred.
  const QSize box(300, 150);
  // A 600 x 200 logo scales to 300 x 100; in a 1280 x 800 widget it lands at (490, 350).
  const QSize size = logo_.size().scaled(box, Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(target, logo_);
}

void Splash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the splash again does not start a second check.
  if (started_) return;
  started_ = true;
  log(QStringLiteral("SPLASH"));
  userLoggedIn();
}

QCoro::Task<void> Splash::userLoggedIn() {
  QPointer<Splash> self(this);
  log(QStringLiteral("Firebase Auth user ID"));
  try {
    co_await TokenStore::instance().hydrate();
  } catch (const std::exception& e) {
    log(QStringLiteral("[VEXO][session] token not readable: ") + describeFailure(e));
  }
  SharedPreferences& prefs = SharedPreferences::instance();
  const bool loggedIn = prefs.getBool(QString::fromLatin1(prefs::kLoggedIn)).value_or(false);
  const auto doctorId = prefs.getInt(QString::fromLatin1(prefs::kDoctorId));
  const auto& token = TokenStore::instance().token();
  const qsizetype tokenLength = token ? token->size() : 0;
  log(QStringLiteral("logged_in: %1")
          .arg(loggedIn ? QStringLiteral("true") : QStringLiteral("false")));
  log(QStringLiteral("doctorId: %1")
          .arg(doctorId ? QString::number(*doctorId) : QStringLiteral("null")));
  const bool complete = loggedIn && doctorId.has_value() && tokenLength > 0;
  if (complete) log(QStringLiteral("User already logged in"));
  // The splash may have been destroyed during the await.
  if (!self) co_return;
  // The wait belongs to the screen: it ends with it.
  QTimer::singleShot(delayMs(), self.data(), [self, complete] {
    ui::Navigator* navigator = ui::Navigator::of(self);
    // Replace the splash where it stands on the stack.
    if (navigator && navigator->top() == self.data())
      navigator->pushReplacement(complete ? routes::makeMainView() : routes::makeLogin());
  });
}

}  // namespace vexo
