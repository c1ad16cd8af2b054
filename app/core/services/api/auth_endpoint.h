#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "model/json.h"

namespace vexo {

// The HTTP verbs of the backend's endpoints.
enum class Method { post, put, delete_ };

// "post", "put", "delete".
QString methodName(Method method);
// "Method." followed by the name.
QString toString(Method method);
// The verb sent: the name in upper case ("POST", "PUT", "DELETE").
QByteArray httpVerb(Method method);

// A request record as a body: its type name (for descriptions) and its JSON form.
struct RequestBody {
  QString type;
  json::Value json;

  template <class Record>
  static RequestBody of(const char* type, const Record& record) {
    return RequestBody{QString::fromLatin1(type), json::Value(record.toJson())};
  }
};

// One backend request: path (always beginning with "/"), verb, extra headers
// (merged over "Content-Type", keys taken as text) and the request record.
// `longReply` marks an endpoint whose reply can hold a whole list (thousands
// of records): it is received off the UI thread (HttpRequest::
// receiveOffThread).
struct AuthEndpoint {
  QString path;
  Method method = Method::post;
  QVariantMap headers;
  std::optional<RequestBody> body;
  bool longReply = false;

  // "AuthEndpoint{path: <path>, method: Method.<name>, headers: {..}, body: <type>}".
  // The body is named by its type only, so that an identity token never reaches a log.
  QString toString() const;
};

}  // namespace vexo
