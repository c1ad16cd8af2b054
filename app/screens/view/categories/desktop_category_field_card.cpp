/*
 * Turns a CategoryField into a CategoryListRow and keeps a copy for callers. A missing title shows
 * as empty text, and the created and updated timestamps are passed on as QDateTime.
 */
#include "view/categories/desktop_category_field_card.h"

namespace vexo {

DesktopCategoryFieldCard::DesktopCategoryFieldCard(CategoryField field, std::function<void()> onTap,
                                                   std::function<void()> onEdit,
                                                   std::function<void()> onDelete, QWidget* parent)
    : CategoryListRow(field.title.value_or(QString()), field.createdAt.toQDateTime(),
                      field.updatedAt.toQDateTime(), std::move(onTap), std::move(onEdit),
                      std::move(onDelete), parent),
      field_(std::move(field)) {
  // Gives field rows a name of their own, distinct from the category rows that share
  // CategoryListRow.
  setObjectName(QStringLiteral("DesktopCategoryFieldCard"));
}

}  // namespace vexo
