/*
 * Reads and changes the signed-in doctor's records at the backend. load sends one list request for
 * the doctor through loadNewest, which fills records_; recordsOfCategory and deleteRecord ask the
 * backend client directly and hand its reply back without keeping it.
 */
#include "controller/records_store.h"

#include "controller/backend_stores.h"
#include "services/api/network_repository.h"

namespace vexo {

RecordsStore::RecordsStore(QObject* parent) : QObject(parent) {}

QCoro::Task<void> RecordsStore::load() {
  ListPatientsRequest request;
  request.doctorId = signedInDoctorId();
  // A list of thousands of records is not written to the log.
  co_await loadNewest(this, &RecordsStore::records_, &NetworkRepository::listPatientsAPI, request,
                      LoadLog{QStringLiteral("patientsList"), false});
}

QCoro::Task<ListPatientsResponse> RecordsStore::recordsOfCategory(
    std::optional<qint64> categoryId) {
  NetworkRepository& repository = backendClient();
  // Without a network manager no request can go out, so the export receives a thrown Exception
  // instead of a reply.
  if (!repository.manager()) throw Exception(QStringLiteral("no backend client in this process"));
  GetPatientsListOfCategoryRequestBody request;
  request.doctorId = signedInDoctorId();
  request.categoryId = categoryId;
  co_return co_await repository.listPatientsOfCategoryAPI(request);
}

QCoro::Task<DeletePatientsResponse> RecordsStore::deleteRecord(qint64 patientId) {
  DeletePatientsRequest request;
  request.patientId = patientId;
  // Request and reply are both logged in full as JSON, unlike the list load, whose reply is kept
  // out of the log.
  log(lcApp(), QStringLiteral("Delete Patients Request: ") +
                   QString::fromUtf8(json::write(request.toJson())));
  const DeletePatientsResponse reply = co_await backendClient().deletePatientsAPI(request);
  log(lcApp(), QStringLiteral("Delete Patients Response: ") +
                   QString::fromUtf8(json::write(reply.toJson())));
  co_return reply;
}

}  // namespace vexo
