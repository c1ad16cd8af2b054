/*
 * Carries method and event channels over the engine's messenger: each incoming message is a CBOR
 * map {method, args}, and every reply or event is a CBOR array, [0, value] for success and [1,
 * code, message] for an error. setMethodHandler and setStreamHandler put a heap entry holding the
 * handler as the callback's data, and the callbacks decode the call and pass it on. Registration
 * goes through install(), which hands the callback to the messenger unless a ChannelRedirect has
 * set the file's redirect.
 */
#include "plugin_channel.h"

#include <QCborArray>
#include <QCborMap>

namespace vexo::plugin {

MethodResult::MethodResult(UiMessengerRef messenger, const UiMessengerResponseHandle* handle)
    : messenger_(messenger), handle_(handle) {}

void MethodResult::send(const QByteArray& bytes) {
  // Only the first answer goes out; any later success, error or buffer send is dropped.
  if (answered_) return;
  answered_ = true;
  UiMessengerSendResponse(messenger_, handle_, reinterpret_cast<const uint8_t*>(bytes.constData()),
                          size_t(bytes.size()));
}

void MethodResult::success(const QCborValue& value) {
  // For example success(5) sends the CBOR of [0, 5], and error("x", "y") sends [1, "x", "y"].
  send(QCborValue(QCborArray{0, value}).toCbor());
}

void MethodResult::successEncoded(const QByteArray& envelope) { send(envelope); }

char* MethodResult::successBuffer(qsizetype size) {
  if (answered_ || size < 0) return nullptr;
  buffer_ = reinterpret_cast<char*>(UiMessengerResponseBuffer(messenger_, handle_, size_t(size)));
  // When the engine gives no memory, buffer_ stays null and successFromBuffer() then sends
  // nothing.
  bufferSize_ = buffer_ ? size : 0;
  return buffer_;
}

void MethodResult::successFromBuffer() {
  if (!buffer_) return;
  // fromRawData wraps the engine's memory without a copy; clearing buffer_ afterwards makes a
  // repeat call a no-op.
  send(QByteArray::fromRawData(buffer_, bufferSize_));
  buffer_ = nullptr;
}

void MethodResult::error(const QString& code, const QString& message) {
  send(QCborValue(QCborArray{1, code, message}).toCbor());
}

void MethodResult::notImplemented() { error(QStringLiteral("not_implemented"), QString()); }

namespace {

struct MethodEntry {
  MethodHandler handler;
};

struct StreamEntry {
  StreamHandler handler;
  QByteArray channel;
};

void onMethodMessage(UiMessengerRef messenger, const UiMessengerMessage* message, void* data) {
  auto* entry = static_cast<MethodEntry*>(data);
  // Bytes that are not a CBOR map decode to an empty map, so the handler sees an empty method name
  // and undefined args.
  const QCborMap call =
      QCborValue::fromCbor(QByteArray(reinterpret_cast<const char*>(message->message),
                                      qsizetype(message->message_size)))
          .toMap();
  // The deleter answers "not implemented" when the last holder drops an unanswered result, so a
  // handler that keeps no reference and never answers still produces a reply.
  auto result = std::shared_ptr<MethodResult>(new MethodResult(messenger, message->response_handle),
                                              [](MethodResult* r) {
                                                if (!r->answered()) r->notImplemented();
                                                delete r;
                                              });
  entry->handler(call.value(QStringLiteral("method")).toString(),
                 call.value(QStringLiteral("args")), result);
}

void onStreamMessage(UiMessengerRef messenger, const UiMessengerMessage* message, void* data) {
  auto* entry = static_cast<StreamEntry*>(data);
  const QCborMap call =
      QCborValue::fromCbor(QByteArray(reinterpret_cast<const char*>(message->message),
                                      qsizetype(message->message_size)))
          .toMap();
  const QString method = call.value(QStringLiteral("method")).toString();
  // Stream calls are answered here, before returning: listen and cancel with an empty success,
  // anything else with "not implemented".
  MethodResult result(messenger, message->response_handle);
  if (method == QLatin1String("listen")) {
    if (entry->handler.onListen)
      entry->handler.onListen(call.value(QStringLiteral("args")),
                              std::make_shared<EventSink>(messenger, entry->channel));
    result.success();
  } else if (method == QLatin1String("cancel")) {
    if (entry->handler.onCancel) entry->handler.onCancel();
    result.success();
  } else {
    result.notImplemented();
  }
}

// The redirect in scope; registration runs on the UI thread.
ChannelInstall redirectInstall = nullptr;
// Set only while a ChannelRedirect lives; install() reads them as handlers are registered.
void* redirectContext = nullptr;

void install(UiPluginRegistrarRef registrar, const char* channel, UiMessageCallback callback,
             void* data) {
  if (redirectInstall)
    redirectInstall(redirectContext, channel, callback, data);
  else
    UiMessengerSetCallback(UiPluginRegistrarGetMessenger(registrar), channel, callback, data);
}

}  // namespace

ChannelRedirect::ChannelRedirect(ChannelInstall install, void* context) {
  // Redirects do not nest: a second one overwrites the first, and either destructor clears both.
  redirectInstall = install;
  redirectContext = context;
}

ChannelRedirect::~ChannelRedirect() {
  redirectInstall = nullptr;
  redirectContext = nullptr;
}

void setMethodHandler(UiPluginRegistrarRef registrar, const char* channel, MethodHandler handler) {
  // The entry lives as long as the process: the engine may deliver to it
  // until it is gone.
  auto* entry = new MethodEntry{std::move(handler)};
  install(registrar, channel, &onMethodMessage, entry);
}

void setStreamHandler(UiPluginRegistrarRef registrar, const char* channel, StreamHandler handler) {
  // The entry keeps its own copy of the name, which every EventSink made for a listen sends on.
  auto* entry = new StreamEntry{std::move(handler), QByteArray(channel)};
  install(registrar, channel, &onStreamMessage, entry);
}

void EventSink::send(const QByteArray& bytes) {
  UiMessengerSend(messenger_, channel_.constData(),
                  reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

void EventSink::success(const QCborValue& value) {
  send(QCborValue(QCborArray{0, value}).toCbor());
}

void EventSink::error(const QString& code, const QString& message) {
  send(QCborValue(QCborArray{1, code, message}).toCbor());
}

}  // namespace vexo::plugin
