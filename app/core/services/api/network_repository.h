#pragma once

#include <QCoro/QCoroTask>

#include "model/account_records.h"
#include "model/category_records.h"
#include "model/disease_records.h"
#include "model/patient_records.h"
#include "services/api/backend_operations.h"
#include "services/api/result.h"

namespace vexo {

class NetworkManager;

// The screens' entry to the backend, one operation per endpoint. Each returns
// the reply record, or throws:
//   - HttpFailure: the request failed (no connection, a time-out, TLS, or a
//     status outside 200-299, with the status and the reply body kept);
//   - DecodingFailure: the server answered 200-299 with something that is not
//     the reply record (not JSON, not an object, a key of the wrong type).
// A reply whose "meta" reports no success is returned like any other: the
// screen reads "meta" itself. A 401 has already started the forced logout
// when the failure arrives.
class NetworkRepository {
 public:
  explicit NetworkRepository(NetworkManager* manager) : manager_(manager) {}
  NetworkManager* manager() const { return manager_; }

  QCoro::Task<SignUpResponse> windowsSignInAPI(WindowsLoginRequestBody request);
  // The others: one per row of backend_operations.h.
#define VEXO_DECLARE(ManagerOp, Op, Reply, Request, Endpoint) \
  QCoro::Task<Reply> Op(Request request);
  VEXO_BACKEND_OPERATIONS(VEXO_DECLARE)
#undef VEXO_DECLARE

  // The reply of a Success, or the failure of an Error thrown as it is.
  template <class T>
  static T _unwrap(Result<T> result) {
    if (!result.isSuccess()) throw result.error().failure();
    return std::move(result.value());
  }

 private:
  NetworkManager* manager_;
};

}  // namespace vexo
