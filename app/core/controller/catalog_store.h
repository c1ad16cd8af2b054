#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "controller/listing.h"
#include "model/category_records.h"
#include "model/disease.h"
#include "model/disease_records.h"
#include "model/meta.h"

namespace vexo {

// The doctor's catalogue at the backend: the categories, the category chosen
// in the category list, the fields of the category shown, the diseases and
// the entry form's disease choices. Screens call the loads and the
// edits here and read the lists; each list keeps only its newest load's outcome (see Listing) and
// every change is told through `changed`.
//
// The edits send one request each and return the reply's "meta" (a refusal
// is returned, not thrown; a failed request throws). They do not reload: the
// screen that asked reloads once its dialog has closed.
class CatalogStore : public QObject {
  Q_OBJECT
 public:
  explicit CatalogStore(QObject* parent = nullptr);

  // The app's catalogue: the store the root provides; a drive or a form made
  // without the root (a tool, a test) finds one made on first use.
  static CatalogStore& shared();

  // ---- Lists ---------------------------------------------------------------------
  // The signed-in doctor's categories, in the reply's order.
  const Listing<ListCategoryResponseBody>& categories() const { return categories_; }
  QCoro::Task<void> loadCategories();
  // The category chosen in the category list, whose fields page 51 shows;
  // none until one is chosen and again once the session ends.
  const std::optional<CategoryData>& selectedCategory() const { return selectedCategory_; }
  // Logs "Category Name: <title> || Category Id: <id>" and notifies.
  void selectCategory(const CategoryData& category);
  // Quiet: the screens of the ending session are on their way out.
  void forgetSelectedCategory() { selectedCategory_.reset(); }
  // The fields of the category last loaded, in the reply's order.
  const Listing<ListCategoryFieldResponse>& fields() const { return fields_; }
  QCoro::Task<void> loadFields(std::optional<qint64> categoryId);
  // The signed-in doctor's diseases, in the reply's order.
  const Listing<ListDiseasesResponse>& diseases() const { return diseases_; }
  QCoro::Task<void> loadDiseases();

  // ---- The entry form's disease choices -------------------------------------------
  // Kept apart from the diseases listing: the form empties them quietly
  // before each reload, so that a reload that fails leaves no stale choice.
  const QList<Disease>& diseaseChoices() const { return diseaseChoices_; }
  // Appends, logs "Total Diseases: <n>" and every choice's name, notifies.
  void addDiseases(const QList<Disease>& diseases);
  // Replaces the choices (logged as addDiseases logs) and notifies.
  void setDiseaseChoices(const QList<Disease>& diseases);
  void clearDiseaseChoices() { diseaseChoices_.clear(); }

  // ---- Edits -----------------------------------------------------------------------
  QCoro::Task<Meta> addCategory(QString title);
  QCoro::Task<Meta> editCategory(std::optional<qint64> categoryId, QString title);
  QCoro::Task<Meta> deleteCategory(qint64 categoryId);
  QCoro::Task<Meta> editField(std::optional<qint64> fieldId, QString title);
  QCoro::Task<Meta> deleteField(qint64 fieldId);
  QCoro::Task<Meta> addDisease(QString title);
  QCoro::Task<Meta> editDisease(qint64 diseaseId, QString title);
  QCoro::Task<Meta> deleteDisease(qint64 diseaseId);

 signals:
  void changed();

 private:
  Listing<ListCategoryResponseBody> categories_;
  std::optional<CategoryData> selectedCategory_;
  Listing<ListCategoryFieldResponse> fields_;
  Listing<ListDiseasesResponse> diseases_;
  QList<Disease> diseaseChoices_;
};

}  // namespace vexo
