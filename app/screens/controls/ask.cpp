/*
 * Shows a dialog on a navigator's route and, as a coroutine, waits for the route to end; answer()
 * ends that route with a value. ask() also pops the dialog when its owner is destroyed, and drops
 * that connection once the route has ended.
 */
#include "controls/ask.h"

#include <ui_engine/ui_app.h>

#include <QPointer>

#include "controls/route_end.h"

namespace vexo {

QCoro::Task<QVariant> ask(QWidget* owner, QWidget* dialog, bool dismissible) {
  // Without an owner the root navigator is used; when no navigator can be found, no route takes
  // the dialog, so it is deleted here.
  ui::Navigator* navigator = owner ? ui::Navigator::of(owner) : ui::Navigator::root();
  if (!navigator) {
    delete dialog;
    co_return QVariant();
  }
  ui::Route* route = navigator->showDialog(dialog, dismissible);
  QMetaObject::Connection ownerGone;
  if (owner && owner != navigator) {
    // A question nobody waits for any more does not stay on screen.
    QPointer<ui::Navigator> nav(navigator);
    QPointer<QWidget> content(dialog);
    ownerGone = QObject::connect(owner, &QObject::destroyed, route, [nav, content] {
      if (nav && content) nav->popRoute(content);
    });
  }
  const QVariant result = co_await RouteEnd(route);
  QObject::disconnect(ownerGone);
  co_return result;
}

void answer(QWidget* content, const QVariant& answer) {
  if (!content) return;
  if (ui::Navigator* navigator = ui::Navigator::of(content)) navigator->popRoute(content, answer);
}

}  // namespace vexo
