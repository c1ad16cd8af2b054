/*
 * Maps each deletable catalogue item to a fixed row of texts, icon and request, and runs that
 * request behind a confirmation dialog. confirmCatalogDelete picks the row and builds an
 * AppConfirmDialog whose action calls runDelete, then awaits the dialog's outcome. The action has
 * to be given to the dialog's constructor before the dialog exists. So the dialog's address
 * travels in a QPointer held by a shared_ptr, filled in right after construction and read only
 * when a toast needs the dialog. runDelete returns normally on success and throws on every
 * failure, so the task the dialog runs ends with an exception.
 */
#include "view/catalog_delete.h"

#include <QPointer>
#include <memory>

#include "controller/catalog_store.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"
#include "utils/exception.h"

namespace vexo {
namespace {

// The store is looked up inside each request's lambda, so building these static rows never touches
// it.
CatalogStore& catalog() { return AppStores::instance().get<CatalogStore>(); }

// Category and field deletions show no toast of their own when the request itself throws; only a
// refusal in the reply is toasted.
const CatalogDelete kCategory{QStringLiteral("DeleteCategoryPopUp"),
                              QStringLiteral("Delete category?"),
                              QStringLiteral("This will permanently delete the category"),
                              Icon::folderDelete,
                              QStringLiteral("Could not delete category"),
                              false,
                              [](qint64 id) { return catalog().deleteCategory(id); }};

const CatalogDelete kCategoryField{QStringLiteral("DeleteCategoryFieldPopUp"),
                                   QStringLiteral("Delete field?"),
                                   QStringLiteral("This will permanently delete the field"),
                                   Icon::deleteBin,
                                   QStringLiteral("Could not delete field"),
                                   false,
                                   [](qint64 id) { return catalog().deleteField(id); }};

// The only row with toastsFailedRequest set: a request that throws shows "Delete failed: " plus
// the failure's description before the exception goes on.
const CatalogDelete kDisease{QStringLiteral("DeleteDiseases"),
                             QStringLiteral("Delete disease?"),
                             QStringLiteral("This will permanently delete"),
                             Icon::healing,
                             QStringLiteral("Could not delete disease"),
                             true,
                             [](qint64 id) { return catalog().deleteDisease(id); }};

// Runs the row's request; toasts over the dialog while it is shown.
QCoro::Task<void> runDelete(const CatalogDelete& row, std::shared_ptr<QPointer<QWidget>> dialog,
                            qint64 id) {
  // Stays empty only when the request throws, and the catch rethrows then, so it is set by the
  // time the success check reads it.
  std::optional<Meta> meta;
  try {
    meta = co_await row.request(id);
  } catch (const std::exception& e) {
    if (row.toastsFailedRequest)
      messages::toast(dialog->data(), QStringLiteral("Delete failed: ") + describeFailure(e),
                      messages::ToastKind::error);
    // Rethrown whether or not a toast was shown, so the caller still sees the request's own
    // failure.
    throw;
  }
  if (meta->succeeded()) co_return;
  // A missing or empty message falls back to the row's refused text; for example, a refused
  // category shows "Could not delete category".
  const QString message = meta->message.value_or(QString());
  messages::toast(dialog->data(), message.isEmpty() ? row.refusedText : message,
                  messages::ToastKind::error);
  // The toast has already said why; throwing marks the action failed.
  throw Exception(QStringLiteral("delete failed"));
}

}  // namespace

// The disease case breaks out to the final return, so any value outside the first two cases also
// yields the disease row.
const CatalogDelete& catalogDelete(CatalogItem item) {
  switch (item) {
    case CatalogItem::category:
      return kCategory;
    case CatalogItem::categoryField:
      return kCategoryField;
    case CatalogItem::disease:
      break;
  }
  return kDisease;
}

QCoro::Task<ConfirmOutcome> confirmCatalogDelete(QWidget* context, CatalogItem item, qint64 id,
                                                 QString name) {
  // The result is one of the file's namespace-scope rows, so the action's capture by reference
  // stays valid after this coroutine returns.
  const CatalogDelete& row = catalogDelete(item);
  // Empty for now: the action capturing it must exist before the dialog does.
  auto shown = std::make_shared<QPointer<QWidget>>();
  auto* dialog =
      new AppConfirmDialog(ConfirmTexts{row.title, row.message, name + QLatin1Char('.')}, row.icon,
                           [&row, shown, id] { return runDelete(row, shown, id); });
  dialog->setObjectName(row.objectName);
  *shown = dialog;
  // Resolves with the dialog's outcome once it has closed.
  co_return co_await AppConfirmDialog::open(context, dialog, false, false);
}

}  // namespace vexo
