#include "view/init_screen/splash.h"

#include <ui_engine/ui_app.h>

#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "controller/session.h"
#include "controls/first_frame.h"
#include "controls/look/palette.h"
#include "utils/assets.h"
#include "utils/log.h"
#include "view/routes.h"

namespace vexo {

int& Splash::delayMs() {
  static int delay = 2000;
  return delay;
}

Splash::Splash(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Splash"));
  // Read as the PNG it is: a reader left to guess would load every image
  // format plug-in to ask it first, on the way to the first frame.
  QImageReader reader(assets::path(QStringLiteral("asstes/icons/vexologo.png")), "png");
  reader.setAutoDetectImageFormat(false);
  logo_ = QPixmap::fromImage(reader.read());
}

void Splash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::white);
  if (logo_.isNull()) return;
  // The logo in a 300 x 150 box, centred.
  const QSize box(300, 150);
  const QSize size = logo_.size().scaled(box, Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(target, logo_);
}

void Splash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  log(lcUi(), QStringLiteral("SPLASH"));
  // The stored session is read once the logo is on the screen: the first
  // frame does not wait for the secret store.
  first_frame::after(this, [this] { userLoggedIn(); });
}

QCoro::Task<void> Splash::userLoggedIn() {
  QPointer<Splash> self(this);
  const bool complete = co_await Session::hasStoredSession();
  if (!self) co_return;
  // The wait belongs to the screen: it ends with it.
  QTimer::singleShot(delayMs(), self.data(), [self, complete] { self->leave(complete); });
}

QCoro::Task<void> Splash::leave(bool toMainView) {
  QPointer<Splash> self(this);
  // The main view works in the cloud session that the start restores.
  if (toMainView) co_await Session::cloudSessionRestored();
  if (!self) co_return;
  ui::Navigator* navigator = ui::Navigator::of(self);
  // Replace the splash where it stands on the stack.
  if (navigator && navigator->top() == self.data())
    navigator->pushReplacement(toMainView ? routes::makeMainView() : routes::makeLogin());
}

}  // namespace vexo
