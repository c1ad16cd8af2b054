/*
 * Names the HTTP verbs and describes an endpoint for logs; httpVerb derives the verb it sends from
 * the printed name.
 */
#include "services/api/auth_endpoint.h"

#include <QStringList>

namespace vexo {

QString methodName(Method method) {
  switch (method) {
    case Method::post:
      return QStringLiteral("post");
    case Method::put:
      return QStringLiteral("put");
    case Method::delete_:
      return QStringLiteral("delete");
  }
  return QStringLiteral("post");
}

QString toString(Method method) { return QStringLiteral("Method.") + methodName(method); }

QByteArray httpVerb(Method method) {
  const QString printed = toString(method);
  // Takes what follows the last dot and upper-cases it: "Method.delete" gives "DELETE".
  return printed.mid(printed.lastIndexOf(QLatin1Char('.')) + 1).toUpper().toLatin1();
}

QString AuthEndpoint::toString() const {
  QStringList entries;
  // Each header prints as "key: value", the value through QVariant::toString.
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    entries << it.key() + QStringLiteral(": ") + it.value().toString();
  return QStringLiteral("AuthEndpoint{path: %1, method: %2, headers: {%3}, body: %4}")
      .arg(path, vexo::toString(method), entries.join(QStringLiteral(", ")),
           body ? body->type : QStringLiteral("null"));
}

}  // namespace vexo
