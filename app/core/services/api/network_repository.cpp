/*
 * Turns the manager's Result-returning operations into ones that give the reply record or throw:
 * each awaits its manager call through unwrapped, which hands the Result to _unwrap.
 */
#include "services/api/network_repository.h"

#include "services/api/network_manager.h"

namespace vexo {
namespace {

template <class T>
QCoro::Task<T> unwrapped(QCoro::Task<Result<T>> call) {
  Result<T> result = co_await std::move(call);
  co_return NetworkRepository::_unwrap(std::move(result));
}

}  // namespace

QCoro::Task<SignUpResponse> NetworkRepository::windowsSignInAPI(WindowsLoginRequestBody request) {
  return unwrapped<SignUpResponse>(manager_->windowsSignIn(std::move(request)));
}

// A row's first name is the manager's operation and its second the repository's.
#define VEXO_API(ManagerOp, Op, Reply, Request, Endpoint)             \
  QCoro::Task<Reply> NetworkRepository::Op(Request request) {         \
    return unwrapped<Reply>(manager_->ManagerOp(std::move(request))); \
  }
VEXO_BACKEND_OPERATIONS(VEXO_API)
#undef VEXO_API

}  // namespace vexo
