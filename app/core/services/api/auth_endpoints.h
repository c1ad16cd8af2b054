#pragma once

#include "services/api/auth_endpoint.h"

namespace vexo {

// The backend's endpoints. Each getter returns a new record (empty headers, no
// body), so setting one call's body never touches another's. Every path ends
// with "/" except that of deleteAccount.
struct AuthEndpoints {
  static AuthEndpoint windowsLogIn();
  static AuthEndpoint windowsSignUp();
  static AuthEndpoint deleteAccount();
  static AuthEndpoint listPatients();
  static AuthEndpoint listPatientOfCategory();
  static AuthEndpoint addPatient();
  static AuthEndpoint editPatients();
  static AuthEndpoint deletePatients();
  static AuthEndpoint listCategory();
  static AuthEndpoint addCategory();
  static AuthEndpoint editCategory();
  static AuthEndpoint deleteCategory();
  static AuthEndpoint listCategoryField();
  static AuthEndpoint editCategoryField();
  static AuthEndpoint deleteCategoryField();
  static AuthEndpoint listDiseases();
  static AuthEndpoint addDiseases();
  static AuthEndpoint editDiseases();
  static AuthEndpoint deleteDiseases();
};

}  // namespace vexo
