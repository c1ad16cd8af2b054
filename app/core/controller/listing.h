#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

#include "controller/backend_stores.h"
#include "model/json.h"
#include "services/api/network_repository.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

// A list a store reads from the backend, as its newest load left it.
//
// Loads may overlap (a screen reloads before the previous reply came): each
// load started takes the next number, and only the newest one's outcome is
// kept; an older reply that arrives late is dropped. Until the newest load
// ends, the outcome of the one before stays held.
//
//   load()  ->  load = n, loading           (changed)
//   reply   ->  answered = n, reply         (changed)  when n is still the newest
//   failure ->  answered = n, failure       (changed)  when n is still the newest
//
// A screen shows an outcome once: it keeps the `answered` number it showed.
template <class Reply>
struct Listing {
  quint64 load = 0;                // the newest load started; 0 before the first
  quint64 answered = 0;            // the load whose outcome is held; 0 before the first
  std::optional<Reply> reply;      // the outcome when it is a reply
  std::optional<QString> failure;  // the outcome when the request failed: why

  bool loading() const { return load != answered; }
  // Whether the outcome held is one the reader that last took `taken` has
  // not taken yet (none while loading); when it is, `taken` takes it.
  bool takeNew(quint64& taken) const {
    if (loading() || answered == taken) return false;
    taken = answered;
    return true;
  }
};

// How a load tells what became of it.
struct LoadLog {
  QString name;             // "<name> failed: " and the failure, when it fails
  bool replyLogged = true;  // "Response: " and the reply's JSON, when it comes
};

// One load of the listing `member` of `owner`: numbers it, sends `request`
// through the backend client's `send`, and keeps the outcome when no newer
// load started meanwhile; `owner` notifies through `changed` when the load
// starts and when its outcome is kept. Without a backend client in the
// process the load never ends. The owner may go meanwhile: nothing of it is
// touched then.
template <class Owner, class Reply, class Request>
QCoro::Task<void> loadNewest(Owner* owner, Listing<Reply> Owner::*member,
                             QCoro::Task<Reply> (NetworkRepository::*send)(Request),
                             Request request, LoadLog what) {
  QPointer<Owner> self(owner);
  const quint64 load = ++(owner->*member).load;
  emit owner->changed();
  NetworkRepository& backend = backendClient();
  if (!self || !backend.manager()) co_return;
  std::optional<Reply> reply;
  QString failure;
  try {
    reply = co_await (backend.*send)(std::move(request));
  } catch (const std::exception& e) {
    failure = describeFailure(e);
    log(what.name + QStringLiteral(" failed: ") + failure);
  }
  if (!self || (self->*member).load != load) co_return;
  Listing<Reply>& held = self->*member;
  held.answered = load;
  if (reply) {
    if (what.replyLogged)
      log(QStringLiteral("Response: ") + QString::fromUtf8(json::write(reply->toJson())));
    held.reply = std::move(reply);
    held.failure.reset();
  } else {
    held.reply.reset();
    held.failure = failure;
  }
  emit self->changed();
}

}  // namespace vexo
