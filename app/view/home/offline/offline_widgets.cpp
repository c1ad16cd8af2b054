#include "view/home/offline/offline_widgets.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "controls/floating_notice.h"
#include "view/home/offline/offline_icons.h"
#include "view/home/offline/offline_style.h"

namespace vexo {

using namespace offline_style;

namespace offline_ui {
namespace {

// One snack bar over the navigator's routes.
class Snack : public FloatingNotice {
 public:
  Snack(const QString& text, ui::Navigator* host)
      : FloatingNotice(host, {560, 24, 48}, QStringLiteral("OfflineSnackClosed")) {
    setObjectName(QStringLiteral("OfflineSnack"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("snackText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(14, 500));
    label->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(label, 1);
  }

  // A text button at the end of the row that runs `action` and closes the
  // snack bar.
  void addAction(const QString& actionLabel, std::function<void()> action) {
    auto* button = new QPushButton(actionLabel, this);
    button->setObjectName(QStringLiteral("snackAction"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFont(textFont(14, 700));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }"
                                         " QPushButton:hover { color: white; }")
                              .arg(kLightIndigo.name()));
    QPointer<Snack> self(this);
    connect(button, &QPushButton::clicked, this, [self, action = std::move(action)] {
      if (self) self->dismiss();
      if (action) action();
    });
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, QColor(0x32, 0x32, 0x32));
  }
};

QPointer<FloatingNotice>& shownSnack() {
  static QPointer<FloatingNotice> snack;
  return snack;
}

}  // namespace

int& snackDurationMs() {
  static int duration = 4000;
  return duration;
}

void showSnack(QWidget* context, const QString& text) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  FloatingNotice::showReplacing(shownSnack(), new Snack(text, host), snackDurationMs());
}

void showSnack(QWidget* context, const QString& text, const QString& actionLabel,
               std::function<void()> action) {
  ui::Navigator* host = FloatingNotice::hostFor(context);
  if (!host) return;
  auto* snack = new Snack(text, host);
  snack->addAction(actionLabel, std::move(action));
  FloatingNotice::showReplacing(shownSnack(), snack, snackDurationMs());
}

QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) {
    delete content;
    co_return QVariant();
  }
  ui::Route* route = navigator->showDialog(content, barrierDismissible);
  QPointer<ui::Route> guard(route);
  QVariant result = route->result();
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  co_return result;
}

void closeDialog(QWidget* content, const QVariant& result) {
  if (ui::Navigator* navigator = ui::Navigator::of(content)) navigator->popRoute(content, result);
}

}  // namespace offline_ui

// ---- SelectionBar ------------------------------------------------------------

}  // namespace vexo
