// The plug-in side of method and event channels.
#pragma once

#include <ui_engine/ui_engine.h>

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <functional>
#include <memory>

namespace vexo::plugin {

// Answers one method call exactly once, from any thread.
class MethodResult {
 public:
  MethodResult(UiMessengerRef messenger, const UiMessengerResponseHandle* handle);
  void success(const QCborValue& value = {});
  // Sends `envelope`, a success reply that the plug-in encoded itself (the
  // CBOR array [0, value]): a large reply is then written once, not first
  // built as a value and encoded from it.
  void successEncoded(const QByteArray& envelope);
  // Memory for a success reply of `size` bytes that the plug-in encodes
  // itself (as for successEncoded) right where successFromBuffer() then
  // hands it to the app, without a copy. Null when the engine has none to
  // give: answer with successEncoded then.
  char* successBuffer(qsizetype size);
  // Sends the reply written into the memory successBuffer() gave.
  void successFromBuffer();
  void error(const QString& code, const QString& message);
  void notImplemented();
  bool answered() const { return answered_; }

 private:
  void send(const QByteArray& bytes);
  UiMessengerRef messenger_;
  const UiMessengerResponseHandle* handle_;
  bool answered_ = false;
  char* buffer_ = nullptr;  // from successBuffer()
  qsizetype bufferSize_ = 0;
};

using MethodHandler = std::function<void(const QString& method, const QCborValue& args,
                                         std::shared_ptr<MethodResult> result)>;

// Registers `handler` for method calls on `channel`. A call that the handler
// leaves unanswered when its last reference goes is answered "not implemented".
void setMethodHandler(UiPluginRegistrarRef registrar, const char* channel, MethodHandler handler);

// Sends events to the app on an event channel. Thread-safe.
class EventSink {
 public:
  EventSink(UiMessengerRef messenger, QByteArray channel)
      : messenger_(messenger), channel_(std::move(channel)) {}
  void success(const QCborValue& value);
  void error(const QString& code, const QString& message);

 private:
  void send(const QByteArray& bytes);
  UiMessengerRef messenger_;
  QByteArray channel_;
};

// Handles "listen" and "cancel" on an event channel.
struct StreamHandler {
  std::function<void(const QCborValue& args, std::shared_ptr<EventSink> sink)> onListen;
  std::function<void()> onCancel;
};
void setStreamHandler(UiPluginRegistrarRef registrar, const char* channel, StreamHandler handler);

// Where setMethodHandler and setStreamHandler put a channel's callback: the
// messenger, unless a ChannelRedirect of this library is in scope, which
// hands each callback to `install` instead (a plug-in loaded on its first
// call, see lazy_plugin.h).
using ChannelInstall = void (*)(void* context, const char* channel, UiMessageCallback callback,
                                void* data);
class ChannelRedirect {
 public:
  ChannelRedirect(ChannelInstall install, void* context);
  ~ChannelRedirect();
  ChannelRedirect(const ChannelRedirect&) = delete;
  ChannelRedirect& operator=(const ChannelRedirect&) = delete;
};

}  // namespace vexo::plugin
