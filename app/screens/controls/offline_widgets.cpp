#include "controls/offline_widgets.h"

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

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

namespace offline_ui {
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
