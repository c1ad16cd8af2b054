#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "controller/listing.h"
#include "model/category_records.h"
#include "model/disease_records.h"
#include "model/meta.h"

namespace vexo {

// The doctor's catalogue at the backend: the categories, the fields of the
// category shown and the diseases. Screens call the loads and the edits here
// and read the lists; each list keeps only its newest load's outcome (see
// Listing) and every change is told through `changed`.
//
// The edits send one request each and return the reply's "meta" (a refusal
// is returned, not thrown; a failed request throws). They do not reload: the
// screen that asked reloads once its dialog has closed.
class CatalogStore : public QObject {
  Q_OBJECT
 public:
  explicit CatalogStore(QObject* parent = nullptr);

  // ---- Lists ---------------------------------------------------------------------
  // The signed-in doctor's categories, in the reply's order.
  const Listing<ListCategoryResponseBody>& categories() const { return categories_; }
  QCoro::Task<void> loadCategories();
  // The fields of the category last loaded, in the reply's order.
  const Listing<ListCategoryFieldResponse>& fields() const { return fields_; }
  QCoro::Task<void> loadFields(std::optional<qint64> categoryId);
  // The signed-in doctor's diseases, in the reply's order.
  const Listing<ListDiseasesResponse>& diseases() const { return diseases_; }
  QCoro::Task<void> loadDiseases();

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
  Listing<ListCategoryFieldResponse> fields_;
  Listing<ListDiseasesResponse> diseases_;
};

}  // namespace vexo
