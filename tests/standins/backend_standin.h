#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "standins/http_standin.h"

namespace vexo::test {

// The backend REST server on loopback: every "/v1/doctor/..." endpoint the app
// calls, over an in-memory store of doctors, their records (the four kinds),
// diseases, categories and category fields. Replies are {"meta": {"code",
// "success", "message"}, "data": ...}.
//
// Sign-in and sign-up take an identity token ("id_token"); the resolver turns
// it into the identity's user id and e-mail (by default: the payload of a
// JWT-shaped token, "user_id" or "sub" and "email"; any other text is taken as
// the user id itself). Sign-in issues a server token; every other endpoint
// requires "Authorization: Bearer <a token it issued>" and answers 401
// otherwise, 403 when the body names another doctor, 404 for a record of
// another doctor or none, 400 for a body that does not fit.
//
// Scripted replies (per path) come before all of this, for failure tests.
// Everything it does runs on the server's threads behind one lock, so it works
// with or without a Qt event loop (tests and the stand-in launcher).
class BackendStandIn {
 public:
  struct Identity {
    QString uid;
    QString email;
  };
  using IdTokenResolver = std::function<std::optional<Identity>(const QString& idToken)>;

  // `port` 0: the system picks one.
  explicit BackendStandIn(int port = 0, const TlsFiles* tls = nullptr);
  ~BackendStandIn();
  BackendStandIn(const BackendStandIn&) = delete;
  BackendStandIn& operator=(const BackendStandIn&) = delete;

  bool isRunning() const { return http_.isRunning(); }
  QString origin() const { return http_.origin(); }
  // The origin with one trailing "/", as the app's setting holds it.
  QString baseUrl() const { return http_.origin() + QLatin1Char('/'); }
  // The server underneath: recorded requests, extra routes.
  HttpStandIn& http() { return http_; }

  void setIdTokenResolver(IdTokenResolver resolver);
  // Called with a deleted doctor's identity once the account is deleted: the
  // real backend removes the sign-in account with the identity service's
  // admin rights. None by default.
  using AccountRemover = std::function<void(const Identity& who)>;
  void setAccountRemover(AccountRemover remover);

  // ---- State ---------------------------------------------------------------
  // A registered doctor; returns its id.
  qint64 addDoctor(const QString& uid, const QString& name, const QString& email = {});
  // The same under a given id (ids past 32 bits, say).
  qint64 addDoctorWithId(qint64 id, const QString& uid, const QString& name,
                         const QString& email = {});
  std::optional<qint64> doctorIdForUid(const QString& uid) const;
  // A server token for the doctor, as sign-in would issue it.
  QString issueToken(qint64 doctorId);
  void revokeTokens();
  // Stamps writes from `start` on, a minute apart, instead of the wall clock.
  void setClock(const QDateTime& start);
  qint64 addDisease(qint64 doctorId, const QString& title);
  qint64 addCategory(qint64 doctorId, const QString& title);
  qint64 addCategoryField(qint64 categoryId, const QString& title);
  // A record; `fields` uses the backend's keys ("name_of_patient", "useCase",
  // "disease" as an id, ...). "folder_id" defaults to "<doctor id>/<name>".
  qint64 addPatient(qint64 doctorId, const QJsonObject& fields);

  // Demo data: a doctor with diseases, categories with fields and one record
  // of each kind. Returns the doctor's id.
  qint64 seedDemo(const QString& uid = QStringLiteral("demo-doctor"),
                  const QString& email = QStringLiteral("doctor@vexo.test"),
                  const QString& name = QStringLiteral("Dr. Demo"));

  // The stored records as the list endpoints give them.
  QJsonArray patients(qint64 doctorId) const;
  QJsonArray diseases(qint64 doctorId) const;
  QJsonArray categories(qint64 doctorId) const;
  QJsonArray categoryFields(qint64 categoryId) const;
  int doctorCount() const;

  // ---- Scripted replies ------------------------------------------------------
  // The next `times` requests to `path` (all of them when -1) get `reply`.
  void script(const QString& path, const ScriptedReply& reply, int times = -1);
  // The same with `status` and a failure envelope as the body.
  void failPath(const QString& path, int status, int times = -1);
  // After `skip` requests to `path` answered as usual, the next `times`
  // (all when -1) are carried out, but their replies are lost: the length is
  // announced and the connection closes before any of the body.
  void loseReplies(const QString& path, int times = 1, int skip = 0);
  void clearScripts();

 private:
  struct Store;
  std::unique_ptr<Store> store_;
  HttpStandIn http_;
};

class IdentityStandIn;

// The backend as the real one stands to the identity service: it takes only
// the service's signed, unexpired ID tokens of existing accounts, and a
// deleted account's sign-in account goes from the service too, so that the
// address can sign up again.
void linkToIdentity(BackendStandIn& backend, IdentityStandIn& identity);

}  // namespace vexo::test
