#pragma once

#include <utility>
#include <variant>

#include "services/api/http_failure.h"

namespace vexo {

// The outcome of one backend call that succeeded: the reply.
template <class T>
struct Success {
  T value;
};

// The outcome of one backend call that failed: the failure as it was raised.
class Error {
 public:
  explicit Error(HttpFailure failure) : failure_(std::move(failure)) {}
  const HttpFailure& failure() const { return failure_; }

 private:
  HttpFailure failure_;
};

// Success or Error.
template <class T>
class Result {
 public:
  Result(Success<T> success) : v_(std::move(success)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool isSuccess() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_).value; }
  T& value() { return std::get<0>(v_).value; }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<Success<T>, Error> v_;
};

}  // namespace vexo
