/*
 * Confirmation dialog for deleting one category, built on AppConfirmDialog with a fixed title,
 * message, icon and action. The public constructor delegates to a private one, passing a fresh
 * shared QPointer. The action captures that pointer and the constructor then fills it with this,
 * so the action can find the dialog for its toast. The action throws after showing the error toast
 * when the backend refuses.
 */
#include "view/categories/delete_category_pop_up.h"

#include <ui_engine/ui_app.h>

#include "controller/catalog_store.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"
#include "utils/exception.h"

namespace vexo {

DeleteCategoryPopUp::DeleteCategoryPopUp(qint64 id, QString title, QWidget* parent)
    : DeleteCategoryPopUp(id, std::move(title), std::make_shared<QPointer<QWidget>>(), parent) {}

DeleteCategoryPopUp::DeleteCategoryPopUp(qint64 id, QString title, DialogRef self, QWidget* parent)
    : AppConfirmDialog(
          QStringLiteral("Delete category?"),
          QStringLiteral("This will permanently delete the category"), title + QLatin1Char('.'),
          Icon::folderDelete, [self, id] { return deleteCategory(self, id); }, parent),
      id_(id),
      title_(std::move(title)) {
  setObjectName(QStringLiteral("DeleteCategoryPopUp"));
  *self = this;
}

QCoro::Task<void> DeleteCategoryPopUp::deleteCategory(DialogRef dialog, qint64 id) {
  // A request that fails ends the action as failed (the store throws).
  const Meta meta = co_await AppStores::instance().get<CatalogStore>().deleteCategory(id);
  if (meta.succeeded()) co_return;
  // A missing or empty message is replaced by "Could not delete category".
  const QString message = meta.message.value_or(QString());
  messages::toast(dialog->data(),
                  message.isEmpty() ? QStringLiteral("Could not delete category") : message,
                  messages::ToastKind::error);
  // Throwing after the toast marks the action as failed.
  throw Exception(QStringLiteral("delete failed"));
}

QCoro::Task<ConfirmOutcome> DeleteCategoryPopUp::open(QWidget* context, qint64 id, QString title) {
  auto* dialog = new DeleteCategoryPopUp(id, std::move(title));
  // A click beside it does not close it.
  co_return co_await AppConfirmDialog::open(context, dialog, false, false);
}

}  // namespace vexo
