#pragma once

#include <QString>
#include <memory>

#include "standins/http_standin.h"

namespace vexo::test {

// A stand-in for the avatar service on 127.0.0.1, for the tests and for the
// run command: GET "/api/?name=<name>" answers a 128 x 128 PNG drawing the
// name's initials (the first letters of its first and last words, upper
// case) on a colour picked from the name. A request without a name is
// refused (400); any other path or method is not found (404). Every request
// is counted, so that tests can show that a name was sent nowhere.
class AvatarStandIn {
 public:
  static constexpr int kSide = 128;

  explicit AvatarStandIn(int port = 0);
  ~AvatarStandIn();

  bool isRunning() const { return http_.isRunning(); }
  QString origin() const { return http_.origin(); }
  // Every request received, whatever its path.
  int requestCount() const { return int(http_.requests().size()); }
  // The names asked for, in order.
  QStringList names() const;
  HttpStandIn& http() { return http_; }

  // The picture the service draws for `name`, as PNG bytes.
  static QByteArray pictureFor(const QString& name);

 private:
  HttpStandIn http_;
};

}  // namespace vexo::test
