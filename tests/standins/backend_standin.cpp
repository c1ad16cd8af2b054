/*
 * Keeps an in-memory store of doctors, patients, diseases, categories and category fields behind
 * an HttpStandIn route that sends every path under "/v1/doctor/" to Store::handle. handle holds
 * one mutex and gives scripted replies first. Sign-in and sign-up then need only an id_token,
 * while every other path needs a bearer token before a table of path and method rows picks a
 * handler. Handlers read the body through Body and throw BadRequest or NotFound, which become 400
 * or 404, and every answer is a {"meta", "data"} envelope. The public seeding and reading methods
 * work on the same store under the same mutex.
 */
#include "standins/backend_standin.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <mutex>

#include "standins/identity_standin.h"

namespace vexo::test {
namespace {

// Handler names are the request path with this prefix cut off, and the route registered in the
// constructor is this prefix followed by a wildcard.
const QString kPrefix = QStringLiteral("/v1/doctor/");

QJsonObject meta(int code, bool success, const QString& message) {
  QJsonObject m;
  m.insert(QStringLiteral("code"), code);
  m.insert(QStringLiteral("success"), success);
  m.insert(QStringLiteral("message"), message);
  return m;
}

// meta.code repeats the HTTP status. For example, failure(404, "x") gives status 404 with
// {"meta":{"code":404,"success":false,"message":"x"},"data":null}.
ScriptedReply envelope(int status, bool success, const QString& message,
                       const QJsonValue& data = QJsonValue::Null) {
  QJsonObject o;
  o.insert(QStringLiteral("meta"), meta(status, success, message));
  o.insert(QStringLiteral("data"), data);
  return ScriptedReply::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

ScriptedReply ok(const QString& message, const QJsonValue& data = QJsonValue::Null) {
  return envelope(200, true, message, data);
}

ScriptedReply failure(int status, const QString& message) {
  return envelope(status, false, message);
}

// A body that does not fit the endpoint.
struct BadRequest {
  QString message;
};

// Caught in Store::answer and turned into a 404 envelope carrying the message.
struct NotFound {
  QString message;
};

// Strict reading of a request body, as a careful server would do it.
class Body {
 public:
  // Anything other than a JSON object throws, including an array, invalid JSON or an empty body.
  // Every endpoint therefore needs an object body, even DELETE requests.
  explicit Body(const QByteArray& raw) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
      throw BadRequest{QStringLiteral("The body must be a JSON object")};
    o_ = doc.object();
  }
  bool has(const char* key) const { return o_.contains(QLatin1String(key)); }
  bool isNull(const char* key) const { return o_.value(QLatin1String(key)).isNull(); }
  qint64 integer(const char* key) const {
    const std::optional<qint64> v = optInteger(key);
    if (!v) throw BadRequest{QStringLiteral("\"%1\" is required").arg(QLatin1String(key))};
    return *v;
  }
  // A missing or null key gives nullopt. 3.0 is accepted as 3, but 2.5 and the string "3" throw,
  // because toInteger does not give back the same number for them.
  std::optional<qint64> optInteger(const char* key) const {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble() || v.toDouble() != double(v.toInteger()))
      throw BadRequest{QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key))};
    return v.toInteger();
  }
  // A missing or null value throws, and so does a whitespace-only string. The value is returned
  // untrimmed.
  QString text(const char* key) const {
    const std::optional<QString> v = optText(key);
    if (!v || v->trimmed().isEmpty())
      throw BadRequest{QStringLiteral("\"%1\" is required").arg(QLatin1String(key))};
    return *v;
  }
  std::optional<QString> optText(const char* key) const {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString())
      throw BadRequest{QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key))};
    return v.toString();
  }
  QJsonValue value(const char* key) const { return o_.value(QLatin1String(key)); }

 private:
  QJsonObject o_;
};

// A missing or null value becomes JSON null, so an explicit null in a request clears the stored
// key instead of leaving it unchanged.
QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// A token with three dot-separated parts has only its middle part read, as base64url JSON claims.
// The uid comes from "user_id", or "sub" when that is empty. Any other non-blank token becomes the
// uid itself with no email: "doctor-7" gives {"doctor-7", ""}. A blank token gives nullopt.
std::optional<BackendStandIn::Identity> defaultResolver(const QString& idToken) {
  if (idToken.trimmed().isEmpty()) return std::nullopt;
  const QStringList parts = idToken.split(QLatin1Char('.'));
  if (parts.size() == 3) {
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    QString uid = claims.value(QStringLiteral("user_id")).toString();
    if (uid.isEmpty()) uid = claims.value(QStringLiteral("sub")).toString();
    if (!uid.isEmpty()) return BackendStandIn::Identity{uid, claims.value("email").toString()};
  }
  return BackendStandIn::Identity{idToken, QString()};
}

}  // namespace

struct BackendStandIn::Store {
  struct Doctor {
    qint64 id = 0;
    QString uid;
    QString email;
    QString name;
    QString guid;
  };
  struct Scripted {
    ScriptedReply reply;
    // -1 answers every request for the path, a positive count answers that many and then stops,
    // and 0 no longer answers.
    int times = -1;
  };

  mutable std::mutex mutex;
  IdTokenResolver resolver = defaultResolver;
  AccountRemover accountRemover;
  // One counter serves every table, so ids from insertDoctor, insertPatient and the rest never
  // repeat across tables unless addDoctorWithId picks one.
  qint64 nextId = 1;
  QMap<qint64, Doctor> doctors;
  QMap<QString, qint64> tokens;        // server token -> doctor id
  QMap<qint64, QJsonObject> patients;  // stored with "disease" as an id
  QMap<qint64, QJsonObject> diseases;
  QMap<qint64, QJsonObject> categories;
  QMap<qint64, QJsonObject> fields;
  // Keyed by the full request path, prefix included.
  QMap<QString, Scripted> scripts;
  // The first `skip` requests to the path are answered normally, and then `times` replies are cut.
  struct Losses {
    int skip = 0;
    int times = 0;  // -1: every one
  };
  QMap<QString, Losses> lostReplies;

  // ---- helpers (lock held) ---------------------------------------------------

  qint64 newId() { return nextId++; }

  // Each call adds a new token and keeps the older ones, so a doctor can hold several valid tokens
  // until revokeTokens or removeDoctor.
  QString newToken(qint64 doctorId) {
    QString token = QStringLiteral("standin-jwt-");
    for (int i = 0; i < 4; ++i)
      token += QString::number(QRandomGenerator::global()->generate64(), 16);
    tokens.insert(token, doctorId);
    return token;
  }

  // With an explicit id, nextId is left alone and an existing doctor with that id is replaced. The
  // guid follows the id, so id 5 gives "guid-5".
  qint64 insertDoctor(const QString& uid, const QString& name, const QString& email,
                      std::optional<qint64> id = std::nullopt) {
    Doctor d;
    d.id = id ? *id : newId();
    d.uid = uid;
    d.name = name;
    d.email = email;
    d.guid = QStringLiteral("guid-%1").arg(d.id);
    doctors.insert(d.id, d);
    return d.id;
  }

  // The time stamped on a write: the wall clock, or a clock that starts at a
  // set time and moves a minute a write, so that pictures and orders do not
  // depend on when a run happened.
  std::optional<QDateTime> clock;
  // With the clock set to 10:00:00, successive writes are stamped 10:00:00, 10:01:00 and so on.
  // stamped() calls this once, so createdAt and updatedAt start equal.
  QString now() {
    if (!clock) return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QDateTime t = *clock;
    clock = t.addSecs(60);
    return t.toString(Qt::ISODateWithMs);
  }

  QJsonObject stamped(QJsonObject o) {
    const QString t = now();
    o.insert(QStringLiteral("createdAt"), t);
    o.insert(QStringLiteral("updatedAt"), t);
    return o;
  }

  qint64 insertDisease(qint64 doctorId, const QString& title) {
    const qint64 id = newId();
    QJsonObject o;
    o.insert("id", id);
    o.insert("doctor_id", doctorId);
    o.insert("title", title);
    diseases.insert(id, stamped(o));
    return id;
  }

  qint64 insertCategory(qint64 doctorId, const QString& title) {
    const qint64 id = newId();
    QJsonObject o;
    o.insert("id", id);
    o.insert("doctor_id", doctorId);
    o.insert("title", title);
    categories.insert(id, stamped(o));
    return id;
  }

  qint64 insertField(qint64 categoryId, const QString& title) {
    const qint64 id = newId();
    QJsonObject o;
    o.insert("id", id);
    o.insert("category_id", categoryId);
    o.insert("title", title);
    fields.insert(id, stamped(o));
    return id;
  }

  // The given keys are kept, but id and doctor_id are always overwritten. The unique id is the new
  // id padded to six digits (7 gives "VX-000007"), and folder_id defaults to "<doctor>/<name>",
  // for example "1/John Carter".
  qint64 insertPatient(qint64 doctorId, QJsonObject f) {
    const qint64 id = newId();
    f.insert("id", id);
    f.insert("doctor_id", doctorId);
    f.insert("unique_id_of_patient", QStringLiteral("VX-%1").arg(id, 6, 10, QLatin1Char('0')));
    if (!f.contains("folder_id"))
      f.insert("folder_id",
               QStringLiteral("%1/%2").arg(doctorId).arg(f.value("name_of_patient").toString()));
    if (!f.contains("useCase")) f.insert("useCase", QStringLiteral("doctor"));
    patients.insert(id, stamped(f));
    return id;
  }

  // The record as the list endpoints give it: "disease" as an object or null.
  QJsonObject listed(const QJsonObject& p) const {
    QJsonObject o;
    for (const char* key : {"id", "name_of_patient", "phone_of_patient", "unique_id_of_patient"})
      o.insert(key, p.value(key).isUndefined() ? QJsonValue() : p.value(key));
    const QJsonValue disease = p.value("disease");
    o.insert("disease", disease.isDouble() && diseases.contains(disease.toInteger())
                            ? QJsonValue(diseases.value(disease.toInteger()))
                            : QJsonValue());
    for (const char* key : {"date_of_registration", "age", "sex", "avatar_url", "useCase",
                            "folder_id", "category_id", "category_data"})
      o.insert(key, p.value(key).isUndefined() ? QJsonValue() : p.value(key));
    return o;
  }

  // QMap iterates in ascending id order, so patients come back in the order they were created.
  QJsonArray patientsOf(qint64 doctorId) const {
    QJsonArray out;
    for (const QJsonObject& p : patients)
      if (p.value("doctor_id").toInteger() == doctorId) out.append(listed(p));
    return out;
  }

  QJsonArray ownedBy(const QMap<qint64, QJsonObject>& table, const char* key, qint64 owner) const {
    QJsonArray out;
    for (const QJsonObject& o : table)
      if (o.value(key).toInteger() == owner) out.append(o);
    return out;
  }

  // Fields carry only a category_id, so they are removed through the doctor's categories before
  // dropOwned deletes those categories. Reversing the order would leave the fields behind. The
  // doctor's tokens go too, so later requests with them get 401.
  void removeDoctor(qint64 doctorId) {
    doctors.remove(doctorId);
    for (auto it = tokens.begin(); it != tokens.end();)
      it = it.value() == doctorId ? tokens.erase(it) : std::next(it);
    auto dropOwned = [doctorId](QMap<qint64, QJsonObject>& table) {
      for (auto it = table.begin(); it != table.end();)
        it = it->value("doctor_id").toInteger() == doctorId ? table.erase(it) : std::next(it);
    };
    for (const QJsonObject& c : categories)
      if (c.value("doctor_id").toInteger() == doctorId) removeFieldsOf(c.value("id").toInteger());
    dropOwned(patients);
    dropOwned(diseases);
    dropOwned(categories);
  }

  void removeFieldsOf(qint64 categoryId) {
    for (auto it = fields.begin(); it != fields.end();)
      it = it->value("category_id").toInteger() == categoryId ? fields.erase(it) : std::next(it);
  }

  // ---- the endpoints ---------------------------------------------------------

  ScriptedReply handle(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    ScriptedReply reply = answer(request);
    if (auto it = lostReplies.find(request.path); it != lostReplies.end()) {
      if (it->skip > 0) {
        --it->skip;
      } else if (it->times != 0) {
        if (it->times > 0) --it->times;
        reply.truncateAfter = 0;
      }
    }
    return reply;
  }

  // Scripts are checked before anything else, token included, so a scripted path answers even
  // without authorisation.
  ScriptedReply answer(const RecordedRequest& request) {
    if (auto it = scripts.find(request.path); it != scripts.end() && it->times != 0) {
      if (it->times > 0) --it->times;
      return it->reply;
    }
    const QString name = request.path.mid(kPrefix.size());
    try {
      // These two endpoints need no bearer token and exchange an id_token for one.
      if (name == QLatin1String("login-doctor-windows-platform/"))
        return expect(request, "POST") ? signIn(Body(request.body)) : wrongMethod();
      if (name == QLatin1String("signup-doctor-windows-platform/"))
        return expect(request, "POST") ? signUp(Body(request.body)) : wrongMethod();

      // The token is checked before the path is looked up, so an unknown path with no valid token
      // gets 401 rather than 404.
      const std::optional<qint64> doctor = authorised(request);
      if (!doctor) return failure(401, QStringLiteral("Unauthorized"));
      struct Row {
        const char* path;
        const char* method;
        ScriptedReply (Store::*handler)(qint64, const Body&);
      };
      // Paths must match exactly, trailing slash included. "delete-account" has none.
      static const Row rows[] = {
          {"delete-account", "POST", &Store::deleteAccount},
          {"list-patient/", "PUT", &Store::listPatients},
          {"list-patient-of-category/", "PUT", &Store::listPatientsOfCategory},
          {"add-patient/", "POST", &Store::addPatient},
          {"edit-patient/", "PUT", &Store::editPatient},
          {"delete-patient/", "DELETE", &Store::deletePatient},
          {"list-category/", "PUT", &Store::listCategory},
          {"add-category/", "POST", &Store::addCategory},
          {"edit-category/", "PUT", &Store::editCategory},
          {"delete-category/", "DELETE", &Store::deleteCategory},
          {"list-category-field/", "PUT", &Store::listCategoryField},
          {"edit-category-field/", "PUT", &Store::editCategoryField},
          {"delete-category-field/", "DELETE", &Store::deleteCategoryField},
          {"list-disease/", "PUT", &Store::listDiseases},
          {"add-disease/", "POST", &Store::addDisease},
          {"edit-disease/", "PUT", &Store::editDisease},
          {"delete-disease/", "DELETE", &Store::deleteDisease},
      };
      for (const Row& row : rows) {
        if (name != QLatin1String(row.path)) continue;
        // The method is checked before Body parses, so a wrong method gets 405 even when its body
        // is not JSON.
        if (!expect(request, row.method)) return wrongMethod();
        return (this->*row.handler)(*doctor, Body(request.body));
      }
      return failure(404, QStringLiteral("No such endpoint"));
    } catch (const BadRequest& e) {
      return failure(400, e.message);
    } catch (const NotFound& e) {
      return failure(404, e.message);
    }
  }

  static bool expect(const RecordedRequest& request, const char* method) {
    return request.method == QLatin1String(method);
  }
  static ScriptedReply wrongMethod() { return failure(405, QStringLiteral("Method not allowed")); }

  // The header must start with exactly "Bearer ", case included. A token whose doctor has been
  // removed is refused like an unknown one.
  std::optional<qint64> authorised(const RecordedRequest& request) const {
    const QString header = request.header(QStringLiteral("authorization"));
    if (!header.startsWith(QLatin1String("Bearer "))) return std::nullopt;
    const auto it = tokens.find(header.mid(7));
    if (it == tokens.end() || !doctors.contains(it.value())) return std::nullopt;
    return it.value();
  }

  // A missing or empty id_token gives "required". A token the resolver rejects, an unset resolver,
  // or an identity with an empty uid gives "Invalid id_token". Both are 400.
  std::optional<Identity> identity(const Body& body) {
    const std::optional<QString> idToken = body.optText("id_token");
    if (!idToken || idToken->isEmpty())
      throw BadRequest{QStringLiteral("\"id_token\" is required")};
    std::optional<Identity> who = resolver ? resolver(*idToken) : std::nullopt;
    if (!who || who->uid.isEmpty()) throw BadRequest{QStringLiteral("Invalid id_token")};
    return who;
  }

  std::optional<qint64> doctorOf(const QString& uid) const {
    for (const Doctor& d : doctors)
      if (d.uid == uid) return d.id;
    return std::nullopt;
  }

  // An unknown uid is answered with status 200 and success false, not an error status. A stored
  // empty email is filled from the token. The username falls back to the uid, and each sign-in
  // issues a new token.
  ScriptedReply signIn(const Body& body) {
    const Identity who = *identity(body);
    const std::optional<qint64> id = doctorOf(who.uid);
    if (!id) return envelope(200, false, QStringLiteral("Doctor not found. Please sign up first."));
    Doctor& d = doctors[*id];
    if (d.email.isEmpty()) d.email = who.email;
    QJsonObject data;
    data.insert("id", d.id);
    data.insert("username", d.email.isEmpty() ? d.uid : d.email);
    data.insert("password", QJsonValue());
    data.insert("name", d.name);
    data.insert("storage_type", QStringLiteral("firebase"));
    data.insert("guid", d.guid);
    data.insert("google_drive", QJsonValue());
    data.insert("token", newToken(d.id));
    return ok(QStringLiteral("Login successful"), data);
  }

  // The name is required before the duplicate check, so a repeated sign-up without a name gets
  // 400, not "already registered". The name is stored trimmed.
  ScriptedReply signUp(const Body& body) {
    const Identity who = *identity(body);
    const QString name = body.text("name").trimmed();
    if (doctorOf(who.uid)) return envelope(200, false, QStringLiteral("Doctor already registered"));
    const qint64 id = insertDoctor(who.uid, name, who.email);
    const Doctor& d = doctors[id];
    QJsonObject data;
    data.insert("id", d.id);
    data.insert("username", d.email.isEmpty() ? d.uid : d.email);
    data.insert("guid", d.guid);
    data.insert("name", d.name);
    data.insert("google_drive", QJsonValue());
    data.insert("storage_type", QStringLiteral("firebase"));
    data.insert("uid", d.uid);
    data.insert("token", newToken(d.id));
    return ok(QStringLiteral("Doctor registered"), data);
  }

  // Only JSON true passes; the string "true" and the number 1 do not. The doctor is copied before
  // removal so the remover still gets its uid and email, and the remover runs with the lock held.
  ScriptedReply deleteAccount(qint64 doctor, const Body& body) {
    if (body.value("confirm_delete") != QJsonValue(true))
      throw BadRequest{QStringLiteral("\"confirm_delete\" must be true")};
    const Doctor deleted = doctors.value(doctor);
    removeDoctor(doctor);
    if (accountRemover) accountRemover(Identity{deleted.uid, deleted.email});
    return ok(QStringLiteral("Account deleted"));
  }

  // The body's "doctor_id" must be the signed-in doctor's.
  static std::optional<ScriptedReply> otherDoctor(qint64 doctor, const Body& body) {
    if (body.integer("doctor_id") != doctor)
      return failure(403, QStringLiteral("Not your records"));
    return std::nullopt;
  }

  // Someone else's record and a missing record both give the same 404. The reference points into
  // the map and holds only until that map changes.
  QJsonObject& owned(QMap<qint64, QJsonObject>& table, qint64 id, qint64 doctor,
                     const QString& what) {
    auto it = table.find(id);
    if (it == table.end() || it->value("doctor_id").toInteger() != doctor)
      throw NotFound{what + QStringLiteral(" not found")};
    return *it;
  }

  // Fields have no doctor_id, so ownership goes through the parent category. A field whose
  // category is gone or belongs to another doctor is not found.
  QJsonObject& ownedField(qint64 id, qint64 doctor) {
    auto it = fields.find(id);
    if (it == fields.end()) throw NotFound{QStringLiteral("Category field not found")};
    owned(categories, it->value("category_id").toInteger(), doctor,
          QStringLiteral("Category field"));
    return *it;
  }

  ScriptedReply listPatients(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    return ok(QStringLiteral("Patients"), patientsOf(doctor));
  }

  // Without a category_id, or with null, the result is the patients whose category_id is null.
  // listed() turns a missing key into null, so patients that never had a category count too.
  ScriptedReply listPatientsOfCategory(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    const std::optional<qint64> category = body.optInteger("category_id");
    QJsonArray out;
    for (const QJsonValue& p : patientsOf(doctor)) {
      const QJsonValue c = p.toObject().value("category_id");
      if (category ? (c.isDouble() && c.toInteger() == *category) : c.isNull()) out.append(p);
    }
    return ok(QStringLiteral("Patients"), out);
  }

  // Copies the record keys of an add or edit request into `p`.
  void applyPatientFields(qint64 doctor, const Body& body, QJsonObject& p) {
    for (const char* key : {"name_of_patient", "phone_of_patient", "date_of_registration", "sex",
                            "avatar_url", "folder_id"}) {
      if (!body.has(key)) continue;
      p.insert(key, orNull(body.optText(key)));
    }
    for (const char* key : {"age", "category_id"}) {
      if (!body.has(key)) continue;
      p.insert(key, orNull(body.optInteger(key)));
    }
    if (body.has("disease")) {
      const std::optional<qint64> disease = body.optInteger("disease");
      if (disease) owned(diseases, *disease, doctor, QStringLiteral("Disease"));
      p.insert("disease", orNull(disease));
    }
    if (const std::optional<qint64> category = body.optInteger("category_id"))
      owned(categories, *category, doctor, QStringLiteral("Category"));
    if (body.has("category_data")) {
      const QJsonValue data = body.value("category_data");
      // Only the list's shape is checked; its entries are stored as sent.
      if (!data.isNull() && !data.isArray())
        throw BadRequest{QStringLiteral("\"category_data\" must be a list")};
      p.insert("category_data", data);
    }
  }

  // text() is called only to reject a missing or blank name. useCase defaults to "doctor" and must
  // be one of four kinds. The reply has a fixed key set, with absent keys set to null.
  ScriptedReply addPatient(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    body.text("name_of_patient");
    const QString useCase = body.optText("useCase").value_or(QStringLiteral("doctor"));
    static const QStringList kinds = {"doctor", "personalPhotos", "research", "excel"};
    if (!kinds.contains(useCase)) throw BadRequest{QStringLiteral("Unknown \"useCase\"")};
    QJsonObject p;
    applyPatientFields(doctor, body, p);
    p.insert("useCase", useCase);
    const qint64 id = insertPatient(doctor, p);
    const QJsonObject& stored = patients[id];
    QJsonObject data;
    for (const char* key : {"id", "doctor_id", "name_of_patient", "phone_of_patient",
                            "unique_id_of_patient", "disease", "date_of_registration", "age", "sex",
                            "avatar_url", "updatedAt", "createdAt", "folder_id"})
      data.insert(key, stored.value(key).isUndefined() ? QJsonValue() : stored.value(key));
    return ok(QStringLiteral("Patient added"), data);
  }

  // The copy means a throw in applyPatientFields leaves the stored record untouched. No
  // "doctor_id" is read here; ownership comes from owned(). The update takes one tick of the
  // clock, and data is [1].
  ScriptedReply editPatient(qint64 doctor, const Body& body) {
    QJsonObject& p = owned(patients, body.integer("patient_id"), doctor, QStringLiteral("Patient"));
    QJsonObject updated = p;
    applyPatientFields(doctor, body, updated);
    updated.insert("updatedAt", now());
    p = updated;
    return ok(QStringLiteral("Patient updated"), QJsonArray{1});
  }

  ScriptedReply deletePatient(qint64 doctor, const Body& body) {
    const qint64 id = body.integer("patient_id");
    owned(patients, id, doctor, QStringLiteral("Patient"));
    patients.remove(id);
    return ok(QStringLiteral("Patient deleted"), 1);
  }

  ScriptedReply listCategory(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    return ok(QStringLiteral("Categories"), ownedBy(categories, "doctor_id", doctor));
  }

  ScriptedReply addCategory(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    const qint64 id = insertCategory(doctor, body.text("title"));
    return ok(QStringLiteral("Category added"), categories[id]);
  }

  ScriptedReply editCategory(qint64 doctor, const Body& body) {
    QJsonObject& c =
        owned(categories, body.integer("category_id"), doctor, QStringLiteral("Category"));
    c.insert("title", body.text("title"));
    c.insert("updatedAt", now());
    return ok(QStringLiteral("Category updated"), QJsonArray{1});
  }

  // Fields of the category are deleted, and its patients have category_id set to null while their
  // category_data stays.
  ScriptedReply deleteCategory(qint64 doctor, const Body& body) {
    const qint64 id = body.integer("category_id");
    owned(categories, id, doctor, QStringLiteral("Category"));
    categories.remove(id);
    removeFieldsOf(id);
    for (QJsonObject& p : patients)
      if (p.value("category_id").toInteger() == id) p.insert("category_id", QJsonValue());
    return ok(QStringLiteral("Category deleted"));
  }

  // The category must belong to the doctor, so another doctor's category gives 404 rather than an
  // empty list.
  ScriptedReply listCategoryField(qint64 doctor, const Body& body) {
    const qint64 category = body.integer("category_id");
    owned(categories, category, doctor, QStringLiteral("Category"));
    return ok(QStringLiteral("Category fields"), ownedBy(fields, "category_id", category));
  }

  ScriptedReply editCategoryField(qint64 doctor, const Body& body) {
    QJsonObject& f = ownedField(body.integer("category_field_id"), doctor);
    f.insert("title", body.text("title"));
    f.insert("updatedAt", now());
    return ok(QStringLiteral("Category field updated"), QJsonArray{1});
  }

  ScriptedReply deleteCategoryField(qint64 doctor, const Body& body) {
    const qint64 id = body.integer("category_field_id");
    ownedField(id, doctor);
    fields.remove(id);
    return ok(QStringLiteral("Category field deleted"));
  }

  ScriptedReply listDiseases(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    return ok(QStringLiteral("Diseases"), ownedBy(diseases, "doctor_id", doctor));
  }

  ScriptedReply addDisease(qint64 doctor, const Body& body) {
    if (auto denied = otherDoctor(doctor, body)) return *denied;
    const qint64 id = insertDisease(doctor, body.text("title"));
    return ok(QStringLiteral("Disease added"), diseases[id]);
  }

  ScriptedReply editDisease(qint64 doctor, const Body& body) {
    QJsonObject& d = owned(diseases, body.integer("disease_id"), doctor, QStringLiteral("Disease"));
    d.insert("title", body.text("title"));
    d.insert("updatedAt", now());
    return ok(QStringLiteral("Disease updated"), QJsonArray{1});
  }

  // Patients that pointed at the disease have "disease" set to null.
  ScriptedReply deleteDisease(qint64 doctor, const Body& body) {
    const qint64 id = body.integer("disease_id");
    owned(diseases, id, doctor, QStringLiteral("Disease"));
    diseases.remove(id);
    for (QJsonObject& p : patients)
      if (p.value("disease").toInteger() == id) p.insert("disease", QJsonValue());
    return ok(QStringLiteral("Disease deleted"), 1);
  }
};

BackendStandIn::BackendStandIn(int port, const TlsFiles* tls)
    : store_(std::make_unique<Store>()), http_(HttpStandIn::Options{tls, port, false}) {
  Store* store = store_.get();
  // The Store is owned by this object, and the route keeps a raw pointer to it.
  http_.route(QStringLiteral("*"), kPrefix + QLatin1Char('*'),
              [store](const RecordedRequest& request) { return store->handle(request); });
}

BackendStandIn::~BackendStandIn() = default;

// The setters take the store's lock, so they can change while requests are being served.
void BackendStandIn::setIdTokenResolver(IdTokenResolver resolver) {
  std::lock_guard lock(store_->mutex);
  store_->resolver = std::move(resolver);
}

void BackendStandIn::setAccountRemover(AccountRemover remover) {
  std::lock_guard lock(store_->mutex);
  store_->accountRemover = std::move(remover);
}

void linkToIdentity(BackendStandIn& backend, IdentityStandIn& identity) {
  IdentityStandIn* idp = &identity;
  backend.setIdTokenResolver(
      [idp](const QString& token) -> std::optional<BackendStandIn::Identity> {
        auto claims = idp->verifyIdToken(token);
        if (!claims) return std::nullopt;
        return BackendStandIn::Identity{claims->uid, claims->email};
      });
  backend.setAccountRemover(
      [idp](const BackendStandIn::Identity& who) { idp->removeAccountById(who.uid); });
}

// Seeding methods take the lock but check no ownership: any doctor or category id is stored as
// given.
qint64 BackendStandIn::addDoctor(const QString& uid, const QString& name, const QString& email) {
  std::lock_guard lock(store_->mutex);
  return store_->insertDoctor(uid, name, email);
}

qint64 BackendStandIn::addDoctorWithId(qint64 id, const QString& uid, const QString& name,
                                       const QString& email) {
  std::lock_guard lock(store_->mutex);
  return store_->insertDoctor(uid, name, email, id);
}

std::optional<qint64> BackendStandIn::doctorIdForUid(const QString& uid) const {
  std::lock_guard lock(store_->mutex);
  return store_->doctorOf(uid);
}

QString BackendStandIn::issueToken(qint64 doctorId) {
  std::lock_guard lock(store_->mutex);
  return store_->newToken(doctorId);
}

// Every doctor's tokens are dropped, so each must sign in again.
void BackendStandIn::revokeTokens() {
  std::lock_guard lock(store_->mutex);
  store_->tokens.clear();
}

void BackendStandIn::setClock(const QDateTime& start) {
  std::lock_guard lock(store_->mutex);
  store_->clock = start;
}

qint64 BackendStandIn::addDisease(qint64 doctorId, const QString& title) {
  std::lock_guard lock(store_->mutex);
  return store_->insertDisease(doctorId, title);
}

qint64 BackendStandIn::addCategory(qint64 doctorId, const QString& title) {
  std::lock_guard lock(store_->mutex);
  return store_->insertCategory(doctorId, title);
}

qint64 BackendStandIn::addCategoryField(qint64 categoryId, const QString& title) {
  std::lock_guard lock(store_->mutex);
  return store_->insertField(categoryId, title);
}

qint64 BackendStandIn::addPatient(qint64 doctorId, const QJsonObject& fields) {
  std::lock_guard lock(store_->mutex);
  return store_->insertPatient(doctorId, fields);
}

// Each call locks on its own. In a fresh store the ids are: doctor 1, Diabetes 2, Asthma 3,
// Hypertension 4, Cardiology 5, its fields 6 and 7, Follow-up 8, then the patients 9 to 12. John
// Carter therefore gets "VX-000009".
qint64 BackendStandIn::seedDemo(const QString& uid, const QString& email, const QString& name) {
  const qint64 doctor = addDoctor(uid, name, email);
  const qint64 diabetes = addDisease(doctor, QStringLiteral("Diabetes"));
  addDisease(doctor, QStringLiteral("Asthma"));
  addDisease(doctor, QStringLiteral("Hypertension"));
  const qint64 cardiology = addCategory(doctor, QStringLiteral("Cardiology"));
  const qint64 pressure = addCategoryField(cardiology, QStringLiteral("Blood pressure"));
  const qint64 rate = addCategoryField(cardiology, QStringLiteral("Heart rate"));
  addCategory(doctor, QStringLiteral("Follow-up"));

  QJsonObject patient;
  patient.insert("name_of_patient", QStringLiteral("John Carter"));
  patient.insert("phone_of_patient", QStringLiteral("+1 555 0100"));
  patient.insert("disease", diabetes);
  patient.insert("date_of_registration", QStringLiteral("3/2/2024"));
  patient.insert("age", 54);
  patient.insert("sex", QStringLiteral("Male"));
  patient.insert("avatar_url", QString());
  patient.insert("useCase", QStringLiteral("doctor"));
  patient.insert("category_id", cardiology);
  QJsonArray categoryData;
  QJsonObject first;
  first.insert("id", pressure);
  first.insert("text", QStringLiteral("130/85"));
  QJsonObject second;
  second.insert("id", rate);
  second.insert("text", QStringLiteral("72"));
  categoryData.append(first);
  categoryData.append(second);
  patient.insert("category_data", categoryData);
  addPatient(doctor, patient);

  QJsonObject photos;
  photos.insert("name_of_patient", QStringLiteral("Graduation Day"));
  photos.insert("phone_of_patient", QStringLiteral("Photos of the ceremony"));
  photos.insert("date_of_registration", QStringLiteral("15/6/2024"));
  photos.insert("avatar_url", QString());
  photos.insert("useCase", QStringLiteral("personalPhotos"));
  addPatient(doctor, photos);

  QJsonObject research;
  research.insert("name_of_patient", QStringLiteral("Insulin Study"));
  research.insert("date_of_registration", QStringLiteral("1/9/2024"));
  research.insert("avatar_url", QString());
  research.insert("useCase", QStringLiteral("research"));
  addPatient(doctor, research);

  QJsonObject sheet;
  sheet.insert("name_of_patient", QStringLiteral("Lab Results 2024"));
  sheet.insert("date_of_registration", QStringLiteral("10/1/2024"));
  sheet.insert("avatar_url", QString());
  sheet.insert("useCase", QStringLiteral("excel"));
  // The columns as the duplicate writes them; the grid file in the demo
  // storage (seedDemoSpreadsheet) has the same header.
  QJsonArray sheetColumns;
  // Column ids run 0 to 3, and only the last, "Scan", has type "image".
  const char* const names[] = {"Test", "Result", "Unit", "Scan"};
  for (int i = 0; i < 4; ++i) {
    QJsonObject column;
    column.insert("id", i);
    column.insert("text", QLatin1String(names[i]));
    column.insert("type", i == 3 ? QStringLiteral("image") : QStringLiteral("text"));
    sheetColumns.append(column);
  }
  sheet.insert("category_data", sheetColumns);
  addPatient(doctor, sheet);
  return doctor;
}

// Patients are returned in listed() form with disease objects expanded, while the other readers
// return the stored objects.
QJsonArray BackendStandIn::patients(qint64 doctorId) const {
  std::lock_guard lock(store_->mutex);
  return store_->patientsOf(doctorId);
}

QJsonArray BackendStandIn::diseases(qint64 doctorId) const {
  std::lock_guard lock(store_->mutex);
  return store_->ownedBy(store_->diseases, "doctor_id", doctorId);
}

QJsonArray BackendStandIn::categories(qint64 doctorId) const {
  std::lock_guard lock(store_->mutex);
  return store_->ownedBy(store_->categories, "doctor_id", doctorId);
}

QJsonArray BackendStandIn::categoryFields(qint64 categoryId) const {
  std::lock_guard lock(store_->mutex);
  return store_->ownedBy(store_->fields, "category_id", categoryId);
}

int BackendStandIn::doctorCount() const {
  std::lock_guard lock(store_->mutex);
  return int(store_->doctors.size());
}

// Replaces any earlier script for the same path, and a times of -1 keeps answering. The path must
// include "/v1/doctor/" because it is compared with the full request path.
void BackendStandIn::script(const QString& path, const ScriptedReply& reply, int times) {
  std::lock_guard lock(store_->mutex);
  store_->scripts.insert(path, Store::Scripted{reply, times});
}

// Answers with a success-false envelope whose meta code equals the chosen status.
void BackendStandIn::failPath(const QString& path, int status, int times) {
  script(path, failure(status, QStringLiteral("Scripted failure")), times);
}

// Replaces any earlier loss setting for the path.
void BackendStandIn::loseReplies(const QString& path, int times, int skip) {
  std::lock_guard lock(store_->mutex);
  store_->lostReplies.insert(path, Store::Losses{skip, times});
}

// Both scripts and losses are dropped, while the stored records stay.
void BackendStandIn::clearScripts() {
  std::lock_guard lock(store_->mutex);
  store_->scripts.clear();
  store_->lostReplies.clear();
}

}  // namespace vexo::test
