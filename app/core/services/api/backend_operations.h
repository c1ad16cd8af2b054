#pragma once

// The backend's operations, one row each, from which NetworkManager and
// NetworkRepository declare and define theirs:
//   X(manager operation, repository operation, reply record, request record,
//     endpoint of AuthEndpoints)
// The sign-in (NetworkManager::windowsSignIn, NetworkRepository::
// windowsSignInAPI) is not a row: it also logs its reply.
#define VEXO_BACKEND_OPERATIONS(X)                                                                \
  X(registerDoctorDesktop, desktopSignUpAPI, RegisterDoctorDesktopResponse,                       \
    RegisterDoctorDesktopRequest, windowsSignUp)                                                  \
  X(deleteAccount, deleteAccountAPI, DeleteDoctorResponseBody, DeleteAccountRequestBody,          \
    deleteAccount)                                                                                \
  X(listPatients, listPatientsAPI, ListPatientsResponse, ListPatientsRequest, listPatients)       \
  X(listPatientsOfCategory, listPatientsOfCategoryAPI, ListPatientsResponse,                      \
    GetPatientsListOfCategoryRequestBody, listPatientOfCategory)                                  \
  X(addPatients, addPatientsAPI, AddPatientsResponse, AddPatientsRequest, addPatient)             \
  X(editPatients, editPatientsAPI, EditPatientsResponse, EditPatientsRequest, editPatients)       \
  X(deletePatients, deletePatientsAPI, DeletePatientsResponse, DeletePatientsRequest,             \
    deletePatients)                                                                               \
  X(listCategory, listCategoryAPI, ListCategoryResponseBody, ListCategoryRequestBody,             \
    listCategory)                                                                                 \
  X(addCategory, addCategoryAPI, AddCategoryResponseBody, AddCategoryRequestBody, addCategory)    \
  X(editCategory, editCategoryAPI, NullResponseBody, EditCategoryRequestBody, editCategory)       \
  X(deleteCategory, deleteCategoryAPI, NullResponseBody, DeleteCategoryRequestBody,               \
    deleteCategory)                                                                               \
  X(listCategoryField, listCategoryFieldAPI, ListCategoryFieldResponse, ListCategoryFieldRequest, \
    listCategoryField)                                                                            \
  X(editCategoryField, editCategoryFieldAPI, NullResponseBody, EditCategoryFieldRequestBody,      \
    editCategoryField)                                                                            \
  X(deleteCategoryField, deleteCategoryFieldAPI, NullResponseBody, DeleteCategoryFieldRequest,    \
    deleteCategoryField)                                                                          \
  X(listDiseases, listDiseasesAPI, ListDiseasesResponse, ListDiseasesRequest, listDiseases)       \
  X(addDiseases, addDiseasesAPI, AddDiseasesResponse, AddDiseasesRequest, addDiseases)            \
  X(editDiseases, editDiseasesAPI, EditDiseasesResponse, EditDiseasesRequest, editDiseases)       \
  X(deleteDiseases, deleteDiseasesAPI, DeleteDiseasesResponse, DeleteDiseasesRequest,             \
    deleteDiseases)
