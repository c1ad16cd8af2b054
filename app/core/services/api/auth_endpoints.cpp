/*
 * Builds the backend's endpoint records from a path and a verb. The doctor's patient lists are
 * flagged as long replies, so they are received off the UI thread. Every other field keeps its
 * default.
 */
#include "services/api/auth_endpoints.h"

namespace vexo {
namespace {
// Headers stay empty, the body unset and longReply false, so each call yields a record of its own.
// The path is read as Latin-1, which suits these ASCII literals.
AuthEndpoint endpoint(const char* path, Method method) {
  AuthEndpoint e;
  e.path = QString::fromLatin1(path);
  e.method = method;
  return e;
}
// The lists of a doctor's records: thousands of them in one reply.
AuthEndpoint longList(const char* path, Method method) {
  // Only the two patient-list endpoints go through this; listCategory, listDiseases and the rest
  // keep longReply false.
  AuthEndpoint e = endpoint(path, method);
  e.longReply = true;
  return e;
}
}  // namespace

// clang-format off
AuthEndpoint AuthEndpoints::windowsLogIn() { return endpoint("/v1/doctor/login-doctor-windows-platform/", Method::post); }
// deleteAccount's path is the only one without a trailing "/", and it is sent with POST, not
// DELETE.
AuthEndpoint AuthEndpoints::windowsSignUp() { return endpoint("/v1/doctor/signup-doctor-windows-platform/", Method::post); }
AuthEndpoint AuthEndpoints::deleteAccount() { return endpoint("/v1/doctor/delete-account", Method::post); }
AuthEndpoint AuthEndpoints::listPatients() { return longList("/v1/doctor/list-patient/", Method::put); }
AuthEndpoint AuthEndpoints::listPatientOfCategory() { return longList("/v1/doctor/list-patient-of-category/", Method::put); }
AuthEndpoint AuthEndpoints::addPatient() { return endpoint("/v1/doctor/add-patient/", Method::post); }
AuthEndpoint AuthEndpoints::editPatients() { return endpoint("/v1/doctor/edit-patient/", Method::put); }
// Deletes of patients, categories, fields and diseases use DELETE, lists and edits use PUT, and
// adds use POST.
AuthEndpoint AuthEndpoints::deletePatients() { return endpoint("/v1/doctor/delete-patient/", Method::delete_); }
AuthEndpoint AuthEndpoints::listCategory() { return endpoint("/v1/doctor/list-category/", Method::put); }
AuthEndpoint AuthEndpoints::addCategory() { return endpoint("/v1/doctor/add-category/", Method::post); }
AuthEndpoint AuthEndpoints::editCategory() { return endpoint("/v1/doctor/edit-category/", Method::put); }
AuthEndpoint AuthEndpoints::deleteCategory() { return endpoint("/v1/doctor/delete-category/", Method::delete_); }
AuthEndpoint AuthEndpoints::listCategoryField() { return endpoint("/v1/doctor/list-category-field/", Method::put); }
AuthEndpoint AuthEndpoints::editCategoryField() { return endpoint("/v1/doctor/edit-category-field/", Method::put); }
AuthEndpoint AuthEndpoints::deleteCategoryField() { return endpoint("/v1/doctor/delete-category-field/", Method::delete_); }
AuthEndpoint AuthEndpoints::listDiseases() { return endpoint("/v1/doctor/list-disease/", Method::put); }
AuthEndpoint AuthEndpoints::addDiseases() { return endpoint("/v1/doctor/add-disease/", Method::post); }
AuthEndpoint AuthEndpoints::editDiseases() { return endpoint("/v1/doctor/edit-disease/", Method::put); }
AuthEndpoint AuthEndpoints::deleteDiseases() { return endpoint("/v1/doctor/delete-disease/", Method::delete_); }
// clang-format on

}  // namespace vexo
