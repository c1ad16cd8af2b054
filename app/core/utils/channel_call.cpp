/*
 * Turns a channel reply into a coroutine result or a thrown PlatformException.
 */
#include "utils/channel_call.h"

#include <QCoro/QCoroSignal>
#include <memory>

#include "utils/platform_exception.h"

namespace vexo {

QCoro::Task<QCborValue> callPlatform(const ui::MethodChannel& channel, const QString& method,
                                     const QCborValue& args) {
  // The call is owned here and deleted when the coroutine ends, including when it ends by a throw.
  std::unique_ptr<ui::PendingCall> call(channel.invoke(method, args));
  if (!call->isFinished()) co_await qCoro(call.get(), &ui::PendingCall::finished);
  if (call->isError()) throw PlatformException(call->errorCode(), call->errorMessage());
  co_return call->result();
}

}  // namespace vexo
