#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include "utils/exception.h"

namespace vexo {

// The failure of an identity call. The screens compare `code`; `message` is
// shown when a screen has no sentence of its own for the code.
class FirebaseRestAuthException : public Exception {
 public:
  FirebaseRestAuthException(QString code, QString message)
      : Exception(std::move(message)), code_(std::move(code)) {}
  const QString& code() const { return code_; }
  // "FirebaseRestAuthException(<code>): <message>"
  QString toString() const;

 private:
  QString code_;
};

// The identity service's REST interface, called directly over HTTP(S): e-mail
// and password in, the ID token out. The origin and the Web API key are
// run-time settings (identity_origin, firebase_api_key); the key is sent as
// the query parameter "key" and never written anywhere else.
//
// Every exchange, connection included, must end within 30 s. Failures:
//   NO_API_KEY      the key setting is empty; nothing is sent
//   INSECURE_ORIGIN the origin is neither https nor plain http to this
//                   machine (localhost, 127.0.0.0/8, ::1); nothing is sent
//   NETWORK_ERROR   no reply in time, or the request could not go out
//   BAD_RESPONSE    status 200 without a JSON object
//   <service code>  any other status with {"error": {"message": text}}: the
//                   text before " : " (the message is the whole text)
//   HTTP_<status>   any other status without that message, a redirect to
//                   another origin included (it is never followed)
//
// The origin setting may carry a path prefix (a gateway); the operation
// paths are joined under it.
// A 200 object without a text "idToken" fails with a plain vexo::Exception.
class FirebaseRestAuth {
 public:
  static QCoro::Task<QString> signIn(QString email, QString password);
  static QCoro::Task<QString> signUp(QString email, QString password);

  // POSTs `body` as JSON to `url` with the key; gives the reply object.
  static QCoro::Task<QJsonObject> _post(QString url, QJsonObject body);
  // Throws NO_API_KEY when the key setting is empty.
  static void _assertConfigured();

  static QString _apiKey();
  static QString origin();

  // The limit on one exchange (tests shorten it).
  static int& timeoutMs();
  // Closes the connections kept open for reuse (tests stop their servers).
  static void closeIdleConnections();

 private:
  static QCoro::Task<QString> exchange(QString path, QString email, QString password);
};

}  // namespace vexo
