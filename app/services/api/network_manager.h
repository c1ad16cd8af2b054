#pragma once

#include <QCoro/QCoroTask>

#include "model/account_records.h"
#include "model/category_records.h"
#include "model/disease_records.h"
#include "model/patient_records.h"
#include "services/api/result.h"

namespace vexo {

class NetworkClient;

// Typed backend operations, one per endpoint: each takes a new endpoint record,
// sets the request as its body, calls the client and decodes the reply.
// An Error from the client is returned as it is. A 200-299 reply whose body is
// not a JSON object, or that its record's reader rejects, makes the operation
// throw DecodingFailure (it is not turned into Error).
class NetworkManager {
 public:
  explicit NetworkManager(NetworkClient* client) : client_(client) {}
  NetworkClient* client() const { return client_; }

  QCoro::Task<Result<SignUpResponse>> windowsSignIn(WindowsLoginRequestBody request);
  QCoro::Task<Result<RegisterDoctorDesktopResponse>> registerDoctorDesktop(
      RegisterDoctorDesktopRequest request);
  QCoro::Task<Result<DeleteDoctorResponseBody>> deleteAccount(DeleteAccountRequestBody request);
  QCoro::Task<Result<ListPatientsResponse>> listPatients(ListPatientsRequest request);
  QCoro::Task<Result<ListPatientsResponse>> listPatientsOfCategory(
      GetPatientsListOfCategoryRequestBody request);
  QCoro::Task<Result<AddPatientsResponse>> addPatients(AddPatientsRequest request);
  QCoro::Task<Result<EditPatientsResponse>> editPatients(EditPatientsRequest request);
  QCoro::Task<Result<DeletePatientsResponse>> deletePatients(DeletePatientsRequest request);
  QCoro::Task<Result<ListCategoryResponseBody>> listCategory(ListCategoryRequestBody request);
  QCoro::Task<Result<AddCategoryResponseBody>> addCategory(AddCategoryRequestBody request);
  QCoro::Task<Result<NullResponseBody>> editCategory(EditCategoryRequestBody request);
  QCoro::Task<Result<NullResponseBody>> deleteCategory(DeleteCategoryRequestBody request);
  QCoro::Task<Result<ListCategoryFieldResponse>> listCategoryField(
      ListCategoryFieldRequest request);
  QCoro::Task<Result<NullResponseBody>> editCategoryField(EditCategoryFieldRequestBody request);
  QCoro::Task<Result<NullResponseBody>> deleteCategoryField(DeleteCategoryFieldRequest request);
  QCoro::Task<Result<ListDiseasesResponse>> listDiseases(ListDiseasesRequest request);
  QCoro::Task<Result<AddDiseasesResponse>> addDiseases(AddDiseasesRequest request);
  QCoro::Task<Result<EditDiseasesResponse>> editDiseases(EditDiseasesRequest request);
  QCoro::Task<Result<DeleteDiseasesResponse>> deleteDiseases(DeleteDiseasesRequest request);

 private:
  NetworkClient* client_;
};

// The JSON object of a reply body, whatever content type it declares; throws
// DecodingFailure when the body is not a JSON object.
json::Object replyObject(const QByteArray& body);

}  // namespace vexo
