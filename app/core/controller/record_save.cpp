#include "controller/record_save.h"

#include <QPointer>

#include "controller/catalog_store.h"
#include "controller/drive_provider.h"
#include "model/disease_records.h"
#include "services/api/http_failure.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/record_rules.h"
#include "utils/shared_preferences.h"

namespace vexo::record_save {
namespace {

namespace rules = record_rules;

qint64 signedInDoctor() {
  const std::optional<qint64> id =
      SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId));
  if (!id) throw Exception(QStringLiteral("No doctor is signed in (\"doctorId\" is missing)"));
  return *id;
}

// The avatar of the patient, research and event forms: their own, else the
// fallback of the name as typed.
QString plainAvatar(const Draft& draft) {
  return draft.avatarUrl.isEmpty() ? rules::avatarFallback(draft.name, false) : draft.avatarUrl;
}

// Research notes and spreadsheets keep the day they were made.
QString keptDate(const ListPatientsResponseDatum& record, const QDate& today) {
  if (record.dateOfRegistration && !record.dateOfRegistration->isEmpty())
    return *record.dateOfRegistration;
  return rules::dateText(today);
}

Outcome outcome(Outcome::Kind kind, QString message) {
  Outcome result;
  result.kind = kind;
  result.message = std::move(message);
  return result;
}

QString jsonText(const json::Object& object) { return QString::fromUtf8(json::write(object)); }

DriveProvider& drive() { return AppStores::instance().get<DriveProvider>(); }
NetworkRepository& repository() { return AppStores::instance().get<NetworkRepository>(); }

// Moves a spreadsheet's image cells after its folder; a failure leaves them
// as they were (the record itself is saved) and is logged.
QCoro::Task<void> followImages(QPointer<DriveProvider> store, QString from, QString to) {
  if (!store) co_return;
  try {
    co_await store->followGridImages(from, to);
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("Image references not moved: ") + describeFailure(e));
  }
}

// Whether a failed edit request is known not to have changed the record: the
// server answered with a refusal (a status from 400 to 499). A lost or cut
// reply, a time-out, a server error and a reply that could not be read leave
// it open whether the record was stored.
bool answeredRefusal(const std::exception& failure) {
  const auto* http = dynamic_cast<const HttpFailure*>(&failure);
  if (!http || !http->statusCode()) return false;
  return *http->statusCode() >= 400 && *http->statusCode() < 500;
}

// The doctor's records as the backend holds them now. Throws when they
// cannot be listed.
QCoro::Task<QList<ListPatientsResponseDatum>> recordsNow(qint64 doctorId) {
  ListPatientsRequest request;
  request.doctorId = doctorId;
  const ListPatientsResponse reply = co_await repository().listPatientsAPI(request);
  if (reply.meta && !reply.meta->succeeded())
    throw Exception(QStringLiteral("The records could not be listed: ") +
                    reply.meta->message.value_or(QStringLiteral("no message")));
  co_return reply.data;
}

// The folder the backend holds for the record `id` now, asked afresh.
// Throws when the records cannot be listed or the record is not among them.
QCoro::Task<QString> storedFolder(qint64 doctorId, std::optional<qint64> id) {
  const QList<ListPatientsResponseDatum> records = co_await recordsNow(doctorId);
  for (const ListPatientsResponseDatum& record : records)
    if (id && record.id == id) co_return record.folderId.value_or(QString());
  throw Exception(QStringLiteral("The record is no longer listed"));
}

}  // namespace

// Whether another record of the doctor's (not `self`, by id) already uses
// `folderId`'s folder, asked of the backend afresh.
QCoro::Task<bool> folderTaken(qint64 doctorId, QString folderId, std::optional<qint64> self) {
  const QList<ListPatientsResponseDatum> records = co_await recordsNow(doctorId);
  for (const ListPatientsResponseDatum& record : records) {
    if (self && record.id == self) continue;
    if (record.folderId && rules::sameFolder(*record.folderId, folderId)) co_return true;
  }
  co_return false;
}

namespace {

// The fields a kind's form fills, alike on add and on edit. `titleDate` is
// the date of a research note or spreadsheet: today's on add, the record's
// own (else today's) on edit.
template <class Request>
void fillKindFields(Request& request, UseCaseType kind, const Draft& draft,
                    const QString& titleDate) {
  switch (kind) {
    case UseCaseType::doctor:
      request.phoneOfPatient = draft.phone;
      if (draft.disease) request.disease = draft.disease->id;
      request.dateOfRegistration = draft.dateText;
      request.age = draft.age;
      request.sex = draft.sex;
      request.avatarUrl = plainAvatar(draft);
      break;
    case UseCaseType::research:
      request.dateOfRegistration = titleDate;
      request.avatarUrl = plainAvatar(draft);
      break;
    case UseCaseType::personalPhotos:
      request.phoneOfPatient = draft.phone.value_or(QString());
      request.dateOfRegistration = draft.dateText;
      request.avatarUrl = plainAvatar(draft);
      break;
    case UseCaseType::excel:
      request.dateOfRegistration = titleDate;
      request.avatarUrl = rules::avatarFallback(draft.name, true);
      request.categoryData = rules::categoryDataFromInputs(draft.columns);
      break;
  }
}

}  // namespace

AddPatientsRequest addRequest(UseCaseType kind, const Draft& draft, qint64 doctorId,
                              const QDate& today) {
  AddPatientsRequest request;
  request.doctorId = doctorId;
  request.nameOfPatient = draft.name;
  request.useCase = useCaseName(kind);
  request.folderId = DriveProvider::recordFolderId(doctorId, draft.name);
  fillKindFields(request, kind, draft, rules::dateText(today));
  return request;
}

EditPatientsRequest editRequest(UseCaseType kind, const ListPatientsResponseDatum& record,
                                const Draft& draft, const QString& folderId, const QDate& today) {
  EditPatientsRequest request;
  request.patientId = record.id;
  request.nameOfPatient = draft.name;
  request.folderId = folderId;
  fillKindFields(request, kind, draft, keptDate(record, today));
  return request;
}

QCoro::Task<Outcome> addRecord(UseCaseType kind, Draft draft) {
  const bool patient = kind == UseCaseType::doctor;
  try {
    const qint64 doctorId = signedInDoctor();
    if (const std::optional<QString> refusal = rules::nameRefusal(draft.name))
      co_return outcome(Outcome::Kind::nameRefused, *refusal);
    const QString folderId = DriveProvider::recordFolderId(doctorId, draft.name);
    if (co_await folderTaken(doctorId, folderId, std::nullopt))
      co_return outcome(Outcome::Kind::nameRefused, QString::fromUtf8(rules::kFolderTaken));

    QPointer<DriveProvider> store(&drive());
    co_await store->createPatients(QString::number(doctorId), draft.name);

    const AddPatientsRequest request = addRequest(kind, draft, doctorId, QDate::currentDate());
    if (patient)
      log(lcApp(), QStringLiteral("Add Patients Request: ") + jsonText(request.toJson()));
    const AddPatientsResponse reply = co_await repository().addPatientsAPI(request);
    if (patient) log(lcApp(), QStringLiteral("Add Patients Response: ") + jsonText(reply.toJson()));
    if (!reply.meta.succeeded())
      co_return outcome(Outcome::Kind::refused, reply.meta.message.value_or(QString()));

    if (patient) {
      if (!store) throw Exception(QStringLiteral("The drive went away"));
      const QString title =
          draft.disease && draft.disease->title ? *draft.disease->title : QString();
      co_await store->updatePatients(
          title, folderId,
          draft.name + QLatin1Char('-') + reply.data.uniqueIdOfPatient.value_or(QString()));
    }
    Outcome done = outcome(Outcome::Kind::confirmed, reply.meta.message.value_or(QString()));
    done.added = reply.data;
    co_return done;
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("addRecord error: ") + describeFailure(e));
    co_return outcome(Outcome::Kind::failed, describeFailure(e));
  }
}

QCoro::Task<Outcome> editRecord(UseCaseType kind, ListPatientsResponseDatum record, Draft draft,
                                Progress progress) {
  const bool patient = kind == UseCaseType::doctor;
  qint64 doctorId = 0;
  QString oldFolder;
  QString newFolder;
  QPointer<DriveProvider> store;
  bool moved = false;
  // Set once the edit request went out and failed without a refusal from
  // the server: whether the record changed is not known.
  bool uncertain = false;
  Outcome result;
  try {
    doctorId = signedInDoctor();
    if (!record.folderId || record.folderId->isEmpty())
      throw Exception(QStringLiteral("The record has no folder"));
    store = &drive();
    oldFolder = *record.folderId;
    // A patient's folder stays where it is, whatever the name.
    newFolder = patient ? oldFolder : DriveProvider::recordFolderId(doctorId, draft.name);
    if (newFolder != oldFolder) {
      if (const std::optional<QString> refusal = rules::nameRefusal(draft.name))
        co_return outcome(Outcome::Kind::nameRefused, *refusal);
      if (co_await folderTaken(doctorId, newFolder, record.id))
        co_return outcome(Outcome::Kind::nameRefused, QString::fromUtf8(rules::kFolderTaken));
      if (!store) throw Exception(QStringLiteral("The drive went away"));
      co_await store->renamePatientFolder(true, newFolder, oldFolder, progress);
      moved = true;
      if (kind == UseCaseType::excel) co_await followImages(store, oldFolder, newFolder);
    }

    if (!store) throw Exception(QStringLiteral("The drive went away"));
    const QString title =
        patient && draft.disease && draft.disease->title ? *draft.disease->title : QString();
    co_await store->updatePatients(title, newFolder, draft.name);
    const EditPatientsRequest request =
        editRequest(kind, record, draft, newFolder, QDate::currentDate());
    if (patient)
      log(lcApp(), QStringLiteral("Edit Patients Request: ") + jsonText(request.toJson()));
    std::optional<EditPatientsResponse> reply;
    try {
      reply = co_await repository().editPatientsAPI(request);
    } catch (const std::exception& e) {
      uncertain = !answeredRefusal(e);
      throw;
    }
    if (patient)
      log(lcApp(), QStringLiteral("Edit Patients Response: ") + jsonText(reply->toJson()));
    if (reply->meta.succeeded())
      co_return outcome(Outcome::Kind::confirmed, reply->meta.message.value_or(QString()));
    result = outcome(Outcome::Kind::refused, reply->meta.message.value_or(QString()));
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("editRecord error: ") + describeFailure(e));
    result = outcome(Outcome::Kind::failed, describeFailure(e));
  }
  if (!moved) co_return result;

  if (uncertain) {
    // The reply was lost, not refused: the server may hold the edit. The
    // folder follows what it holds.
    QString held;
    try {
      held = co_await storedFolder(doctorId, record.id);
    } catch (const std::exception& e) {
      const QString why = describeFailure(e);
      log(lcApp(), QStringLiteral("editRecord: the record could not be read again: ") + why);
      result.message +=
          QStringLiteral(" The folder stays at \"%1\": the record could not be read again (%2).")
              .arg(newFolder, why);
      co_return result;
    }
    if (held == newFolder) {
      log(lcApp(), QStringLiteral("editRecord: the edit was stored although its reply was lost"));
      co_return outcome(Outcome::Kind::confirmed, QString());
    }
    if (held != oldFolder) {
      log(lcApp(), QStringLiteral("editRecord: the record names another folder: ") + held);
      result.message += QStringLiteral(" The folder stays at \"%1\": the record names \"%2\".")
                            .arg(newFolder, held);
      co_return result;
    }
  }

  // The backend still names the old folder: the files go back there.
  try {
    if (!store) throw Exception(QStringLiteral("The drive went away"));
    co_await store->renamePatientFolder(true, oldFolder, newFolder, progress);
    if (kind == UseCaseType::excel) co_await followImages(store, newFolder, oldFolder);
  } catch (const std::exception& e) {
    const QString why = describeFailure(e);
    log(lcApp(), QStringLiteral("editRecord: folder not moved back: ") + why);
    result.message +=
        QStringLiteral(" The folder could not be moved back to \"%1\" (%2).").arg(oldFolder, why);
  }
  co_return result;
}

namespace {
// Loads of the disease list started so far; only the newest one's reply is
// shown.
quint64 gDiseaseLoads = 0;
}  // namespace

QCoro::Task<void> reloadDiseases() {
  const quint64 load = ++gDiseaseLoads;
  QPointer<CatalogStore> store(&CatalogStore::shared());
  // Quietly emptied: a load that fails leaves no stale list behind.
  store->clearDiseaseChoices();
  try {
    ListDiseasesRequest request;
    request.doctorId = signedInDoctor();
    NetworkRepository& backend = repository();
    if (!backend.manager()) co_return;
    const ListDiseasesResponse reply = co_await backend.listDiseasesAPI(request);
    if (store && load == gDiseaseLoads) store->setDiseaseChoices(reply.data);
  } catch (const std::exception& e) {
    log(lcApp(), QStringLiteral("listDiseases failed: ") + describeFailure(e));
  }
}

}  // namespace vexo::record_save
