// Method and event channels over the messenger, CBOR-encoded.
#include <QCborArray>
#include <QCborMap>

#include "ui_engine/ui_app.h"

namespace ui {

QByteArray encodeMethodCall(const QString& method, const QCborValue& args) {
  QCborMap map;
  map.insert(QStringLiteral("method"), method);
  map.insert(QStringLiteral("args"), args);
  return QCborValue(map).toCbor();
}

QByteArray encodeSuccess(const QCborValue& result) {
  return QCborValue(QCborArray{0, result}).toCbor();
}

QByteArray encodeError(const QString& code, const QString& message) {
  return QCborValue(QCborArray{1, code, message}).toCbor();
}

// Only the first call counts; later ones return at once, so finished() is emitted at most once. An
// empty envelope means no plug-in handled the channel. Undecodable CBOR reads as an empty array
// and so ends as bad_reply, as does a tag 0 reply with fewer than 2 elements or a tag 1 reply with
// fewer than 3.
void PendingCall::complete(const QByteArray& envelope) {
  if (finished_) return;
  finished_ = true;
  if (envelope.isEmpty()) {
    errorCode_ = QStringLiteral("missing_plugin");
    errorMessage_ = QStringLiteral("No plug-in answers this channel");
  } else {
    const QCborArray array = QCborValue::fromCbor(envelope).toArray();
    if (array.size() >= 2 && array.at(0).toInteger(-1) == 0) {
      result_ = array.at(1);
    } else if (array.size() >= 3 && array.at(0).toInteger(-1) == 1) {
      errorCode_ = array.at(1).toString();
      errorMessage_ = array.at(2).toString();
      // isError() tests for a non-empty code, so an error reply like [1, "", "x"] would otherwise
      // read as success.
      if (errorCode_.isEmpty()) errorCode_ = QStringLiteral("error");
    } else {
      errorCode_ = QStringLiteral("bad_reply");
      errorMessage_ = QStringLiteral("The plug-in's reply could not be read");
    }
  }
  emit finished();
}

// The guard drops the reply if the caller has already deleted the returned call.
PendingCall* MethodChannel::invoke(const QString& method, const QCborValue& args) const {
  auto* call = new PendingCall;
  QPointer<PendingCall> guard(call);
  BinaryMessenger::send(name_, encodeMethodCall(method, args), [guard](const QByteArray& reply) {
    if (guard) guard->complete(reply);
  });
  return call;
}

EventChannel::EventChannel(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

// Removes the handler and tells the plug-in to stop, so no events reach a dead object.
EventChannel::~EventChannel() {
  if (listening_) cancel();
}

void EventChannel::listen(const QCborValue& args) {
  if (listening_) return;
  // The handler goes in before "listen" is sent, so events the plug-in sends right away find it.
  listening_ = true;
  QPointer<EventChannel> self(this);
  BinaryMessenger::setAppHandler(
      name_, [self](const QByteArray& message, BinaryMessenger::Reply reply) {
        // Every message is answered, even after this channel is gone.
        reply(QByteArray());
        if (!self) return;
        const QCborArray array = QCborValue::fromCbor(message).toArray();
        // A missing or non-integer tag reads as -1 and is ignored.
        switch (array.at(0).toInteger(-1)) {
          case 0:
            emit self->event(array.at(1));
            break;
          case 1:
            emit self->error(array.at(1).toString(), array.at(2).toString());
            break;
          case 2:
            emit self->done();
            break;
          default:
            break;
        }
      });
  BinaryMessenger::send(name_, encodeMethodCall(QStringLiteral("listen"), args));
}

void EventChannel::cancel() {
  if (!listening_) return;
  listening_ = false;
  // The handler goes before "cancel" is sent, so later events are dropped.
  BinaryMessenger::setAppHandler(name_, {});
  BinaryMessenger::send(name_, encodeMethodCall(QStringLiteral("cancel"), {}));
}

}  // namespace ui
