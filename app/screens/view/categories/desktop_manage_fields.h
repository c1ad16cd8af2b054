#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "model/category_records.h"
#include "model/patient_records.h"
#include "view/categories/category_page_parts.h"

class QAbstractButton;
class QLineEdit;

namespace vexo {

class CatalogStore;
class DesktopCategoryFieldCard;

// Page 51: the named fields of a category, newest first, a search by title,
// renaming and deleting fields, the export of the category's patients
// ("Import Data") into a workbook in Downloads, and the way back to the
// categories page. On opening it loads the fields and the category's
// patients (for the export) and looks up the Downloads folder, each once.
class DesktopManageFields : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopManageFields(CategoryData category, QWidget* parent = nullptr);
  ~DesktopManageFields() override;

  // The field load: the spinner, then the reply's fields newest first. A
  // load that fails leaves the spinner.
  QCoro::Task<void> listDiseases();
  // Shows the fields of the last reply whose lower-cased title contains the
  // lower-cased text as typed, in the reply's order. Before the first reply
  // it does nothing.
  void search(const QString& text);
  // Loads the category's patients once per visit; a failure leaves none.
  QCoro::Task<void> listPatientOfCategory();
  void initDownloadsDirectoryState();
  // The field dialog (none: the add mode); the fields reload once it closes.
  QCoro::Task<void> addCategoryFieldDialog(std::optional<CategoryField> data = std::nullopt);
  // The delete confirmation; the fields reload once it closes.
  QCoro::Task<void> deleteCategoryFieldDialog(qint64 id, QString title);
  // Exports the category's patients and tells how it went: "File saved in
  // Downloads" once the file is whole on disk, else the reason as an error.
  QCoro::Task<void> importIntoExcel();

  static void sortNewestFirst(QList<CategoryField>& fields);
  static QList<CategoryField> matching(const QList<CategoryField>& source, const QString& text);

  // ---- State (tests) ---------------------------------------------------------
  const CategoryData& category() const { return category_; }
  const std::optional<ListCategoryFieldResponse>& fieldReply() const { return fieldReply_; }
  const std::optional<ListPatientsResponse>& categoryPatients() const { return categoryPatients_; }
  const std::optional<QString>& downloadsDirectory() const { return downloadsDirectory_; }
  void setDownloadsDirectoryForTest(std::optional<QString> folder) {
    downloadsDirectory_ = std::move(folder);
  }
  QLineEdit* searchBox() const { return searchController_; }
  QAbstractButton* backButton() const { return back_; }
  QAbstractButton* importButton() const { return import_; }
  QAbstractButton* addButton() const { return add_; }
  QString bodyState() const;
  QList<DesktopCategoryFieldCard*> cards() const;

 signals:
  void loaded();
  void patientsLoaded();
  // An export has ended and its toast is shown.
  void exportEnded(bool written);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  // Shows the newest field load's outcome once it has come.
  void takeFields();

  CatalogStore& catalog_;
  CategoryData category_;
  QLineEdit* searchController_ = nullptr;
  std::optional<ListCategoryFieldResponse> fieldReply_;
  QList<CategoryField> fields_;
  std::optional<QString> downloadsDirectory_;
  std::optional<ListPatientsResponse> categoryPatients_;
  quint64 shownLoad_ = 0;
  QAbstractButton* back_ = nullptr;
  QAbstractButton* import_ = nullptr;
  QAbstractButton* add_ = nullptr;
  category_page_parts::Body body_;
};

}  // namespace vexo
