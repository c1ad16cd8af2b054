#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "model/category_records.h"
#include "view/categories/category_page_parts.h"

class QAbstractButton;
class QLineEdit;

namespace vexo {

class CatalogStore;
class DesktopCategoryCard;

// Page 5: the doctor's categories newest first, a search by title, and the
// add, update and delete dialogs; a row opens the category's fields (page
// 51). Every visit starts with a load and an empty search field; every
// dialog's closing reloads the list (newest first, the field keeps its text).
class DesktopManageCategory : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopManageCategory(QWidget* parent = nullptr);
  ~DesktopManageCategory() override;

  // The load: the spinner, then the reply's categories newest first. A load
  // that fails shows "Could not load categories: " with the failure and a
  // "Retry" that loads again.
  QCoro::Task<void> listCategory();
  // Shows the categories of the last reply whose lower-cased title contains
  // the lower-cased text as typed, in the reply's order. Before the first
  // reply it does nothing.
  void search(const QString& text);
  // The add (no category) or update dialog; the list reloads once it closes.
  QCoro::Task<void> desktopAddCategoryDialog(std::optional<CategoryData> category = std::nullopt);
  // The delete confirmation; the list reloads once it closes.
  QCoro::Task<void> deleteCategoryDialog(qint64 id, QString title);

  // Newest first by createdAt (equal times keep their order).
  static void sortNewestFirst(QList<CategoryData>& categories);
  static QList<CategoryData> matching(const QList<CategoryData>& source, const QString& text);

  // ---- State (tests) ---------------------------------------------------------
  const std::optional<ListCategoryResponseBody>& categoryReply() const { return categoryReply_; }
  const QList<CategoryData>& categories() const { return categories_; }
  QLineEdit* searchBox() const { return searchController_; }
  QAbstractButton* addButton() const { return add_; }
  // "loading", "empty", "list" or "failure".
  QString bodyState() const;
  // The text shown for the newest load when it failed.
  const std::optional<QString>& failureText() const { return failure_; }
  QAbstractButton* retryButton() const;
  QList<DesktopCategoryCard*> cards() const;

 signals:
  // A load has shown its reply.
  void loaded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  // Shows the newest load's outcome once it has come.
  void takeCategories();

  CatalogStore& catalog_;
  QLineEdit* searchController_ = nullptr;
  std::optional<ListCategoryResponseBody> categoryReply_;
  std::optional<QString> failure_;
  QList<CategoryData> categories_;
  quint64 shownLoad_ = 0;
  QAbstractButton* add_ = nullptr;
  category_page_parts::Body body_;
};

}  // namespace vexo
