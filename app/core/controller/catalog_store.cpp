/*
 * Carries the doctor's catalogue between the screens and the backend. The three loads build a
 * request and hand it to loadNewest, together with the matching listing member and repository
 * call, which fills that listing. The categories and diseases are scoped to the signed-in doctor,
 * and the fields to a category id. Each edit builds one request body, awaits the backend client's
 * call and hands its meta back without touching any listing. The selected category and the disease
 * choices are plain state kept here; the setters that notify emit changed once, after their state
 * is updated.
 */
#include "controller/catalog_store.h"

#include "controller/backend_stores.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/log.h"

namespace vexo {

CatalogStore::CatalogStore(QObject* parent) : QObject(parent) {}

// A factory is registered only when the root has provided no store, so a store the root provided
// is never replaced and is the one returned.
CatalogStore& CatalogStore::shared() {
  AppStores& stores = AppStores::instance();
  if (!stores.provided<CatalogStore>())
    stores.provide<CatalogStore>([] { return new CatalogStore; });
  return stores.get<CatalogStore>();
}

// ---- Lists ---------------------------------------------------------------------------

QCoro::Task<void> CatalogStore::loadCategories() {
  ListCategoryRequestBody request;
  request.doctorId = signedInDoctorId();
  // loadNewest writes into categories_ through the member pointer, which lets the same helper
  // serve all three lists.
  co_await loadNewest(this, &CatalogStore::categories_, &NetworkRepository::listCategoryAPI,
                      request, LoadLog{QStringLiteral("listCategory")});
}

void CatalogStore::selectCategory(const CategoryData& category) {
  selectedCategory_ = category;
  // A missing title or id is logged as the text null: a category with id 7 and no title logs
  // "Category Name: null || Category Id: 7".
  log(lcApp(), QStringLiteral("Category Name: %1 || Category Id: %2")
                   .arg(category.title.value_or(QStringLiteral("null")),
                        category.id ? QString::number(*category.id) : QStringLiteral("null")));
  emit changed();
}

QCoro::Task<void> CatalogStore::loadFields(std::optional<qint64> categoryId) {
  ListCategoryFieldRequest request;
  // An empty categoryId goes into the request as it is; nothing here checks it.
  request.categoryId = categoryId;
  co_await loadNewest(this, &CatalogStore::fields_, &NetworkRepository::listCategoryFieldAPI,
                      request, LoadLog{QStringLiteral("listCategoryField")});
}

QCoro::Task<void> CatalogStore::loadDiseases() {
  ListDiseasesRequest request;
  request.doctorId = signedInDoctorId();
  co_await loadNewest(this, &CatalogStore::diseases_, &NetworkRepository::listDiseasesAPI, request,
                      LoadLog{QStringLiteral("listDiseases")});
}

// ---- The entry form's disease choices ------------------------------------------------

void CatalogStore::addDiseases(const QList<Disease>& diseases) {
  diseaseChoices_.append(diseases);
  // The count and the names cover all the choices after the append, not just the new ones: holding
  // 2 and adding 3 logs "Total Diseases: 5" and then five names.
  log(lcApp(), QStringLiteral("Total Diseases: %1").arg(diseaseChoices_.size()));
  for (const Disease& disease : diseaseChoices_)
    log(lcApp(),
        QStringLiteral("Disease Name: %1").arg(disease.title.value_or(QStringLiteral("null"))));
  emit changed();
}

void CatalogStore::setDiseaseChoices(const QList<Disease>& diseases) {
  // Clearing first and then delegating keeps a replace to one log run and one changed signal,
  // which addDiseases emits once the list is complete.
  diseaseChoices_.clear();
  addDiseases(diseases);
}

// ---- Edits ---------------------------------------------------------------------------

QCoro::Task<Meta> CatalogStore::addCategory(QString title) {
  AddCategoryRequestBody request;
  // Only the title comes from the caller; the category belongs to the signed-in doctor, as in the
  // loads.
  request.doctorId = signedInDoctorId();
  request.title = std::move(title);
  co_return (co_await backendClient().addCategoryAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::editCategory(std::optional<qint64> categoryId, QString title) {
  EditCategoryRequestBody request;
  // editCategory and editField accept an empty id and send it as it is, while the deletes require
  // one.
  request.categoryId = categoryId;
  request.title = std::move(title);
  co_return (co_await backendClient().editCategoryAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::deleteCategory(qint64 categoryId) {
  DeleteCategoryRequestBody request;
  request.categoryId = categoryId;
  co_return (co_await backendClient().deleteCategoryAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::editField(std::optional<qint64> fieldId, QString title) {
  EditCategoryFieldRequestBody request;
  request.categoryFieldId = fieldId;
  request.title = std::move(title);
  co_return (co_await backendClient().editCategoryFieldAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::deleteField(qint64 fieldId) {
  DeleteCategoryFieldRequest request;
  request.categoryFieldId = fieldId;
  co_return (co_await backendClient().deleteCategoryFieldAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::addDisease(QString title) {
  AddDiseasesRequest request;
  request.doctorId = signedInDoctorId();
  request.title = std::move(title);
  co_return (co_await backendClient().addDiseasesAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::editDisease(qint64 diseaseId, QString title) {
  EditDiseasesRequest request;
  request.diseaseId = diseaseId;
  request.title = std::move(title);
  co_return (co_await backendClient().editDiseasesAPI(request)).meta;
}

QCoro::Task<Meta> CatalogStore::deleteDisease(qint64 diseaseId) {
  DeleteDiseasesRequest request;
  request.diseaseId = diseaseId;
  co_return (co_await backendClient().deleteDiseasesAPI(request)).meta;
}

}  // namespace vexo
