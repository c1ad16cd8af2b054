#pragma once

#include "model/exception.h"

namespace vexo {

// A reply that could not be read: not JSON, not an object, or a value that
// does not fit its record (a required key missing, a value of another type, a
// date text that does not parse). Kept apart from the HTTP client's failure so
// that callers can tell "the server answered something unexpected" from
// "the request failed".
class DecodingFailure : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vexo
