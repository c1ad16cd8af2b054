/*
 * Spells each HttpFailure kind as its enumerator's name, for places that write a failure out as
 * text, such as the network log line.
 */
#include "services/api/http_failure.h"

namespace vexo {

QString HttpFailure::kindName(Kind kind) {
  switch (kind) {
    case Kind::connectionTimeout:
      return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout:
      return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout:
      return QStringLiteral("receiveTimeout");
    case Kind::badCertificate:
      return QStringLiteral("badCertificate");
    case Kind::badResponse:
      return QStringLiteral("badResponse");
    case Kind::cancel:
      return QStringLiteral("cancel");
    case Kind::connectionError:
      return QStringLiteral("connectionError");
    case Kind::tooLarge:
      return QStringLiteral("tooLarge");
    case Kind::insecure:
      return QStringLiteral("insecure");
    case Kind::writeFailed:
      return QStringLiteral("writeFailed");
    // Breaks out to share the fallback return below, which also answers any value outside the
    // listed enumerators.
    case Kind::unknown:
      break;
  }
  return QStringLiteral("unknown");
}

}  // namespace vexo
