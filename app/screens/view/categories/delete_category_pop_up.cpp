#include "view/categories/delete_category_pop_up.h"

#include <ui_engine/ui_app.h>

#include "controls/look/messages.h"
#include "services/api/network_repository.h"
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
  DeleteCategoryRequestBody request;
  request.categoryId = id;
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  // A request that fails ends the action as failed (the repository throws).
  const NullResponseBody reply = co_await repository.deleteCategoryAPI(request);
  if (reply.meta.succeeded()) co_return;
  const QString message = reply.meta.message.value_or(QString());
  messages::toast(dialog->data(),
                  message.isEmpty() ? QStringLiteral("Could not delete category") : message,
                  messages::ToastKind::error);
  throw Exception(QStringLiteral("delete failed"));
}

QCoro::Task<ConfirmOutcome> DeleteCategoryPopUp::open(QWidget* context, qint64 id, QString title) {
  auto* dialog = new DeleteCategoryPopUp(id, std::move(title));
  // A click beside it does not close it.
  co_return co_await AppConfirmDialog::open(context, dialog, false, false);
}

}  // namespace vexo
