/*
 * An Exception that also carries a code, and uses the code as its text when the message is empty.
 */
#pragma once

#include "utils/exception.h"

namespace vexo {

class PlatformException : public Exception {
 public:
  PlatformException(QString code, QString message)
      : Exception(message.isEmpty() ? code : message), code_(std::move(code)) {}
  const QString& code() const { return code_; }

 private:
  QString code_;
};

}  // namespace vexo
