#pragma once

#include "model/category_records.h"
#include "view/categories/category_list_row.h"

namespace vexo {

// One row of a category's fields page: the field's title (empty without
// one), its created date, its last update (under "Registration Date"), edit
// and delete.
class DesktopCategoryFieldCard : public CategoryListRow {
  Q_OBJECT
 public:
  DesktopCategoryFieldCard(CategoryField field, std::function<void()> onTap,
                           std::function<void()> onEdit, std::function<void()> onDelete,
                           QWidget* parent = nullptr);
  const CategoryField& field() const { return field_; }

 private:
  CategoryField field_;
};

}  // namespace vexo
