#pragma once

#include "model/category_records.h"
#include "view/categories/category_list_row.h"

namespace vexo {

// One row of the categories page: the category's title (empty without one),
// its created and updated dates, edit and delete.
class DesktopCategoryCard : public CategoryListRow {
  Q_OBJECT
 public:
  DesktopCategoryCard(CategoryData category, std::function<void()> onTap,
                      std::function<void()> onEdit, std::function<void()> onDelete,
                      QWidget* parent = nullptr);
  const CategoryData& category() const { return category_; }

 private:
  CategoryData category_;
};

}  // namespace vexo
