// A failure of the cloud kit: a stable code that the app compares and a
// message for people.
#pragma once

#include <QString>
#include <exception>

namespace vexo::cloud {

class CloudError : public std::exception {
 public:
  CloudError(QString code, QString message)
      : code_(std::move(code)), message_(std::move(message)), what_(code_.toUtf8()) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString code_;
  QString message_;
  QByteArray what_;
};

}  // namespace vexo::cloud
