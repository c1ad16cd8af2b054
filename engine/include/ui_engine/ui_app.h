// The C++ interface that the app's screens use: run the root screen and
// navigate. The channels to the plug-ins are in ui_channels.h.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "ui_engine/ui_channels.h"

namespace ui {

// ---- Running the app ---------------------------------------------------------

class Navigator;

// Installs the navigator with `firstScreen` as its only route as the content
// of the engine's view. Without an engine (tests) a top-level navigator is
// made. Returns the navigator.
UI_ENGINE_EXPORT Navigator* runApp(QWidget* firstScreen);

// ---- Navigation ------------------------------------------------------------------

// One entry of the navigation stack: a page or a modal dialog.
class UI_ENGINE_EXPORT Route : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Page, Dialog };
  Route(Kind kind, QWidget* widget, QObject* parent);
  Kind kind() const { return kind_; }
  QWidget* widget() const { return widget_; }
  bool isFinished() const { return finished_; }
  QVariant result() const { return result_; }
  // A dialog that is dismissible closes on a click on its barrier and on the
  // Escape key, with no result; one that is not closes only when its content
  // closes it. A dialog may change this while it is shown (e.g. while an
  // action of it runs). Pages ignore it.
  bool isDismissible() const { return dismissible_; }
  void setDismissible(bool dismissible) { dismissible_ = dismissible; }

 signals:
  // The route left the stack (popped, replaced or removed) with its result.
  void finished(const QVariant& result);

 private:
  friend class Navigator;
  void finish(const QVariant& result);
  Kind kind_;
  QPointer<QWidget> widget_;
  bool dismissible_ = false;
  bool finished_ = false;
  QVariant result_;
};

class UI_ENGINE_EXPORT Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator that holds `widget`, or the app's root navigator.
  static Navigator* of(const QWidget* widget);
  static Navigator* root();

  Route* push(QWidget* screen);
  // Replaces the top route; the replaced route finishes with `result`.
  Route* pushReplacement(QWidget* screen, const QVariant& result = {});
  // Removes every route, then pushes `screen`.
  Route* pushAndRemoveAll(QWidget* screen);
  // Shows `content` centred over a dimmed barrier, as a modal route.
  Route* showDialog(QWidget* content, bool barrierDismissible = true);
  // Pops the top route with `result`. False when only one route is left.
  bool pop(const QVariant& result = {});
  // Pops the route that holds `widget` (a page or a dialog), if it is on the stack.
  bool popRoute(const QWidget* widget, const QVariant& result = {});
  // Closes the top route when it is a dismissible dialog (the barrier click
  // and the Escape key). False when nothing was closed.
  bool dismissTop();
  // The route that holds `widget`, or null when it is not on the stack.
  Route* routeOf(const QWidget* widget) const;
  int depth() const { return int(routes_.size()); }
  QWidget* top() const;
  QList<Route*> routes() const { return routes_; }

 signals:
  void stackChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Route* add(Route::Kind kind, QWidget* widget, bool dismissible);
  void remove(Route* route, const QVariant& result);
  void relayout();
  QList<Route*> routes_;
};

}  // namespace ui
