// The part of the engine's C++ interface that needs no widget: the running
// project's paths and the named channels to the plug-ins. The app's core uses
// only this; the screens use ui_app.h.
#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui_engine/ui_engine.h"

namespace ui {

// ---- The running project ----------------------------------------------------

// Paths of the running project, absolute. Empty when no engine runs (tests).
UI_ENGINE_EXPORT QString assetsPath();
UI_ENGINE_EXPORT QString dataPath();
// The entry-point arguments the host passed.
UI_ENGINE_EXPORT QStringList entrypointArguments();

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
