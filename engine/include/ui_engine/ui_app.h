// The C++ interface that the app library uses: run the root screen, navigate,
// and talk to the plug-ins over named channels.
#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "ui_engine/ui_engine.h"

namespace ui {

// ---- Running the app ---------------------------------------------------------

class Navigator;

// Paths of the running project, absolute. Empty when no engine runs (tests).
UI_ENGINE_EXPORT QString assetsPath();
UI_ENGINE_EXPORT QString dataPath();
// The entry-point arguments the host passed.
UI_ENGINE_EXPORT QStringList entrypointArguments();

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
  bool canPop() const { return routes_.size() > 1; }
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

// ---- Channels --------------------------------------------------------------------

// Raw messages between the app and the plug-ins.
class UI_ENGINE_EXPORT BinaryMessenger {
 public:
  using Reply = std::function<void(const QByteArray& reply)>;
  using Handler = std::function<void(const QByteArray& message, Reply reply)>;

  // Sends to the plug-in side; `reply` gets an empty array when no plug-in
  // handles the channel. Delivery is always asynchronous.
  static void send(const QString& channel, const QByteArray& message, Reply reply = {});
  // Handles messages that plug-ins send to the app on `channel`.
  static void setAppHandler(const QString& channel, Handler handler);
  // Tests: answer the app's messages on `channel` in place of the plug-in.
  static void setMockPlatformHandler(const QString& channel, Handler handler);
};

// Outcome of one method call.
class UI_ENGINE_EXPORT PendingCall : public QObject {
  Q_OBJECT
 public:
  explicit PendingCall(QObject* parent = nullptr) : QObject(parent) {}
  bool isFinished() const { return finished_; }
  bool isError() const { return !errorCode_.isEmpty(); }
  QCborValue result() const { return result_; }
  QString errorCode() const { return errorCode_; }
  QString errorMessage() const { return errorMessage_; }
  void complete(const QByteArray& envelope);

 signals:
  void finished();

 private:
  bool finished_ = false;
  QCborValue result_;
  QString errorCode_;
  QString errorMessage_;
};

// Method calls on a named channel. Envelope: {"method": text, "args": value};
// reply [0, result] or [1, code, message].
class UI_ENGINE_EXPORT MethodChannel {
 public:
  explicit MethodChannel(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }
  // The caller owns the returned object.
  PendingCall* invoke(const QString& method, const QCborValue& args = {}) const;

 private:
  QString name_;
};

// A stream of events from a plug-in: listen() starts it, cancel() ends it.
// Events arrive as [0, value], errors as [1, code, message], the end as [2].
class UI_ENGINE_EXPORT EventChannel : public QObject {
  Q_OBJECT
 public:
  explicit EventChannel(QString name, QObject* parent = nullptr);
  ~EventChannel() override;
  void listen(const QCborValue& args = {});
  void cancel();

 signals:
  void event(const QCborValue& value);
  void error(const QString& code, const QString& message);
  void done();

 private:
  QString name_;
  bool listening_ = false;
};

// Codec helpers shared with the plug-in side.
UI_ENGINE_EXPORT QByteArray encodeMethodCall(const QString& method, const QCborValue& args);
UI_ENGINE_EXPORT QByteArray encodeSuccess(const QCborValue& result);
UI_ENGINE_EXPORT QByteArray encodeError(const QString& code, const QString& message);

namespace testing {
// A registrar bound to the process's messenger, for plug-in tests that run
// without an engine.
UI_ENGINE_EXPORT UiPluginRegistrarRef pluginRegistrar(const char* name);
// Runs all queued messenger deliveries.
UI_ENGINE_EXPORT void flushMessages();
}  // namespace testing

}  // namespace ui
