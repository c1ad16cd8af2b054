#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vexo {

// The failure of an asynchronous operation: a message for the user or the log.
// Its text form is "Exception: " followed by the message.
class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)) {}
  const QString& message() const { return message_; }
  QString toString() const { return QStringLiteral("Exception: ") + message_; }
  const char* what() const noexcept override {
    if (utf8_.empty()) utf8_ = message_.toStdString();
    return utf8_.c_str();
  }

 private:
  QString message_;
  mutable std::string utf8_;
};

}  // namespace vexo
