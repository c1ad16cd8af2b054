/*
 * Gives NetworkRepository one method per backend operation. Each method forwards its request to
 * the NetworkManager operation named in the same row and unwraps the Result, so callers get the
 * bare reply. The manager's task is awaited inside unwrapped, which hands the Result to _unwrap. A
 * DecodingFailure thrown by the manager passes through unchanged.
 */
#include "services/api/network_repository.h"

#include "services/api/network_manager.h"

namespace vexo {
namespace {

// Takes the manager's task by value and awaits it moved, so the task lives as long as this
// coroutine does.
template <class T>
QCoro::Task<T> unwrapped(QCoro::Task<Result<T>> call) {
  Result<T> result = co_await std::move(call);
  co_return NetworkRepository::_unwrap(std::move(result));
}

}  // namespace

// Each row expands to NetworkRepository::Op(Request). For example,
// listPatientsAPI(ListPatientsRequest) calls manager_->listPatients and yields a
// ListPatientsResponse. manager_ is dereferenced at call time, so it must be set before any of
// these methods runs.
#define VEXO_API(Op, Reply, Request, ManagerOp)                       \
  QCoro::Task<Reply> NetworkRepository::Op(Request request) {         \
    return unwrapped<Reply>(manager_->ManagerOp(std::move(request))); \
  }

VEXO_API(windowsSignInAPI, SignUpResponse, WindowsLoginRequestBody, windowsSignIn)
VEXO_API(desktopSignUpAPI, RegisterDoctorDesktopResponse, RegisterDoctorDesktopRequest,
         registerDoctorDesktop)
VEXO_API(deleteAccountAPI, DeleteDoctorResponseBody, DeleteAccountRequestBody, deleteAccount)
VEXO_API(listPatientsAPI, ListPatientsResponse, ListPatientsRequest, listPatients)
VEXO_API(listPatientsOfCategoryAPI, ListPatientsResponse, GetPatientsListOfCategoryRequestBody,
         listPatientsOfCategory)
VEXO_API(addPatientsAPI, AddPatientsResponse, AddPatientsRequest, addPatients)
VEXO_API(editPatientsAPI, EditPatientsResponse, EditPatientsRequest, editPatients)
VEXO_API(deletePatientsAPI, DeletePatientsResponse, DeletePatientsRequest, deletePatients)
VEXO_API(listCategoryAPI, ListCategoryResponseBody, ListCategoryRequestBody, listCategory)
VEXO_API(addCategoryAPI, AddCategoryResponseBody, AddCategoryRequestBody, addCategory)
VEXO_API(editCategoryAPI, NullResponseBody, EditCategoryRequestBody, editCategory)
VEXO_API(deleteCategoryAPI, NullResponseBody, DeleteCategoryRequestBody, deleteCategory)
VEXO_API(listCategoryFieldAPI, ListCategoryFieldResponse, ListCategoryFieldRequest,
         listCategoryField)
VEXO_API(editCategoryFieldAPI, NullResponseBody, EditCategoryFieldRequestBody, editCategoryField)
VEXO_API(deleteCategoryFieldAPI, NullResponseBody, DeleteCategoryFieldRequest, deleteCategoryField)
VEXO_API(listDiseasesAPI, ListDiseasesResponse, ListDiseasesRequest, listDiseases)
VEXO_API(addDiseasesAPI, AddDiseasesResponse, AddDiseasesRequest, addDiseases)
VEXO_API(editDiseasesAPI, EditDiseasesResponse, EditDiseasesRequest, editDiseases)
VEXO_API(deleteDiseasesAPI, DeleteDiseasesResponse, DeleteDiseasesRequest, deleteDiseases)

#undef VEXO_API

}  // namespace vexo
