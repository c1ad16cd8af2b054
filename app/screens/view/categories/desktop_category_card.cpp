/*
 * Turns a CategoryData into a CategoryListRow and keeps a copy for callers. A missing title shows
 * as empty text, and the created and updated timestamps are passed on as QDateTime.
 */
#include "view/categories/desktop_category_card.h"

namespace vexo {

DesktopCategoryCard::DesktopCategoryCard(CategoryData category, std::function<void()> onTap,
                                         std::function<void()> onEdit,
                                         std::function<void()> onDelete, QWidget* parent)
    : CategoryListRow(category.title.value_or(QString()), category.createdAt.toQDateTime(),
                      category.updatedAt.toQDateTime(), std::move(onTap), std::move(onEdit),
                      std::move(onDelete), parent),
      category_(std::move(category)) {
  // Gives category rows a name of their own, distinct from the field rows that share
  // CategoryListRow.
  setObjectName(QStringLiteral("DesktopCategoryCard"));
}

}  // namespace vexo
