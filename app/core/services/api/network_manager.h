#pragma once

#include <QCoro/QCoroTask>

#include "model/account_records.h"
#include "model/category_records.h"
#include "model/disease_records.h"
#include "model/patient_records.h"
#include "services/api/backend_operations.h"
#include "services/api/result.h"

namespace vexo {

class NetworkClient;

// Typed backend operations, one per endpoint: each takes a new endpoint record,
// sets the request as its body, calls the client and decodes the reply.
// An Error from the client is returned as it is. A 200-299 reply whose body is
// not a JSON object, or that its record's reader rejects, makes the operation
// throw DecodingFailure (it is not turned into Error).
class NetworkManager {
 public:
  explicit NetworkManager(NetworkClient* client) : client_(client) {}
  NetworkClient* client() const { return client_; }

  QCoro::Task<Result<SignUpResponse>> windowsSignIn(WindowsLoginRequestBody request);
  // The others: one per row of backend_operations.h.
#define VEXO_DECLARE(Op, RepositoryOp, Reply, Request, Endpoint) \
  QCoro::Task<Result<Reply>> Op(Request request);
  VEXO_BACKEND_OPERATIONS(VEXO_DECLARE)
#undef VEXO_DECLARE

 private:
  NetworkClient* client_;
};

// The JSON object of a reply body, whatever content type it declares; throws
// DecodingFailure when the body is not a JSON object.
json::Object replyObject(const QByteArray& body);

}  // namespace vexo
