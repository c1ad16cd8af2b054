// The navigation stack: pages fill the navigator, dialogs float over a
// dimmed barrier. Only the top page and the dialogs above it are visible.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "engine_internal.h"
#include "ui_engine/ui_app.h"

namespace ui {
namespace {

QPointer<Navigator>& rootNavigator() {
  static QPointer<Navigator> root;
  return root;
}

// The dimmed area behind a dialog.
class Barrier : public QWidget {
 public:
  Barrier(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    content->setParent(this);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  QWidget* content() const { return content_; }
  void place() {
    if (!content_) return;
    QSize hint = content_->sizeHint().expandedTo(content_->minimumSize());
    hint = hint.boundedTo(size());
    content_->setGeometry(
        QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
  }
  void resizeEvent(QResizeEvent*) override { place(); }
  void mousePressEvent(QMouseEvent* e) override {
    if (!content_ || content_->geometry().contains(e->position().toPoint())) return;
    auto* nav = qobject_cast<Navigator*>(parentWidget());
    if (nav && nav->top() == content_) nav->dismissTop();
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) place();
    return QWidget::event(e);
  }

 private:
  QPointer<QWidget> content_;
};

}  // namespace

Route::Route(Kind kind, QWidget* widget, QObject* parent)
    : QObject(parent), kind_(kind), widget_(widget) {}

void Route::finish(const QVariant& result) {
  if (finished_) return;
  finished_ = true;
  result_ = result;
  emit finished(result);
}

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  if (!rootNavigator()) rootNavigator() = this;
}

Navigator::~Navigator() {
  const auto routes = routes_;
  routes_.clear();
  for (Route* r : routes) r->finish({});
}

Navigator* Navigator::root() { return rootNavigator(); }

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
  }
  return root();
}

QWidget* Navigator::top() const {
  if (routes_.isEmpty()) return nullptr;
  return routes_.last()->widget();
}

Route* Navigator::add(Route::Kind kind, QWidget* widget, bool dismissible) {
  QWidget* holder = widget;
  if (kind == Route::Kind::Dialog) {
    holder = new Barrier(widget, this);
  } else {
    widget->setParent(this);
  }
  holder->installEventFilter(this);
  auto* route = new Route(kind, widget, this);
  route->setDismissible(kind == Route::Kind::Dialog && dismissible);
  route->setProperty("holder", QVariant::fromValue<QObject*>(holder));
  routes_.append(route);
  relayout();
  holder->show();
  holder->raise();
  if (widget->focusPolicy() != Qt::NoFocus)
    widget->setFocus();
  else
    holder->setFocus();
  emit stackChanged();
  return route;
}

void Navigator::remove(Route* route, const QVariant& result) {
  if (!routes_.removeOne(route)) return;
  auto* holder = qobject_cast<QWidget*>(route->property("holder").value<QObject*>());
  if (holder) {
    holder->hide();
    holder->deleteLater();
  }
  route->finish(result);
  // Those who wait for the route's end may hear it through a queued call to
  // the route; it goes after those calls, even where deferred deletions are
  // run early (nested event loops).
  QMetaObject::invokeMethod(route, &QObject::deleteLater, Qt::QueuedConnection);
  relayout();
  emit stackChanged();
}

Route* Navigator::push(QWidget* screen) { return add(Route::Kind::Page, screen, false); }

Route* Navigator::pushReplacement(QWidget* screen, const QVariant& result) {
  Route* old = routes_.isEmpty() ? nullptr : routes_.last();
  Route* added = add(Route::Kind::Page, screen, false);
  if (old) remove(old, result);
  return added;
}

Route* Navigator::pushAndRemoveAll(QWidget* screen) {
  const auto old = routes_;
  Route* added = add(Route::Kind::Page, screen, false);
  for (Route* r : old) remove(r, {});
  return added;
}

Route* Navigator::showDialog(QWidget* content, bool barrierDismissible) {
  return add(Route::Kind::Dialog, content, barrierDismissible);
}

bool Navigator::pop(const QVariant& result) {
  if (routes_.size() <= 1) return false;
  remove(routes_.last(), result);
  return true;
}

bool Navigator::dismissTop() {
  if (routes_.isEmpty()) return false;
  Route* last = routes_.last();
  if (last->kind() != Route::Kind::Dialog || !last->isDismissible()) return false;
  remove(last, {});
  return true;
}

Route* Navigator::routeOf(const QWidget* widget) const {
  for (Route* r : routes_)
    if (r->widget() == widget) return r;
  return nullptr;
}

bool Navigator::popRoute(const QWidget* widget, const QVariant& result) {
  for (Route* r : routes_) {
    if (r->widget() == widget) {
      remove(r, result);
      return true;
    }
  }
  return false;
}

void Navigator::relayout() {
  // The top page and every dialog above it are shown; pages below are hidden.
  int topPage = -1;
  for (int i = int(routes_.size()) - 1; i >= 0; --i) {
    if (routes_[i]->kind() == Route::Kind::Page) {
      topPage = i;
      break;
    }
  }
  for (int i = 0; i < routes_.size(); ++i) {
    auto* holder = qobject_cast<QWidget*>(routes_[i]->property("holder").value<QObject*>());
    if (!holder) continue;
    holder->setGeometry(rect());
    holder->setVisible(i >= topPage);
    if (i >= topPage) holder->raise();
  }
}

void Navigator::resizeEvent(QResizeEvent*) { relayout(); }

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  // The system's back (Escape) follows the barrier's rule: it closes the top
  // dialog only while that dialog is dismissible. Escape on a dialog that is
  // not is swallowed, so that it reaches no page beneath.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !routes_.isEmpty()) {
    Route* last = routes_.last();
    auto* holder = qobject_cast<QWidget*>(last->property("holder").value<QObject*>());
    if (holder == watched && last->kind() == Route::Kind::Dialog) {
      dismissTop();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui
