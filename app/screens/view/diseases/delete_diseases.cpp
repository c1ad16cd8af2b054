/*
 * Shows the confirmation that deletes one disease and runs the delete through the catalog store
 * when it is confirmed. Both failure paths show their own toast and then throw, so the confirm
 * dialog sees that the action failed.
 */
#include "view/diseases/delete_diseases.h"

#include <ui_engine/ui_app.h>

#include <QPointer>

#include "controller/catalog_store.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"
#include "utils/exception.h"

namespace vexo {

// The public constructor makes an empty shared pointer slot; the private constructor fills it once
// the dialog exists.
DeleteDiseases::DeleteDiseases(qint64 id, QString title, QWidget* parent)
    : DeleteDiseases(id, std::move(title), std::make_shared<QPointer<QWidget>>(), parent) {}

DeleteDiseases::DeleteDiseases(qint64 id, QString title, DialogRef self, QWidget* parent)
    : AppConfirmDialog(
          QStringLiteral("Delete disease?"), QStringLiteral("This will permanently delete"),
          title + QLatin1Char('.'), Icon::healing, [self, id] { return deleteDisease(self, id); },
          parent),
      id_(id),
      title_(std::move(title)) {
  setObjectName(QStringLiteral("DeleteDiseases"));
  *self = this;
}

QCoro::Task<void> DeleteDiseases::deleteDisease(DialogRef dialog, qint64 id) {
  std::optional<Meta> meta;
  try {
    meta = co_await AppStores::instance().get<CatalogStore>().deleteDisease(id);
  } catch (const std::exception& e) {
    // Nothing else would tell the user: the failure's own toast.
    messages::toast(dialog->data(), QStringLiteral("Delete failed: ") + describeFailure(e),
                    messages::ToastKind::error);
    // Rethrown after the toast so the caller still sees the failure.
    throw;
  }
  // Reached only when the call returned without throwing.
  if (meta->succeeded()) co_return;
  const QString message = meta->message.value_or(QString());
  // Uses the server's message when it has one; otherwise it falls back to a fixed text.
  messages::toast(dialog->data(),
                  message.isEmpty() ? QStringLiteral("Could not delete disease") : message,
                  messages::ToastKind::error);
  throw Exception(QStringLiteral("delete failed"));
}

QCoro::Task<ConfirmOutcome> DeleteDiseases::open(QWidget* context, qint64 id, QString title) {
  auto* dialog = new DeleteDiseases(id, std::move(title));
  // A click beside it does not close it.
  co_return co_await AppConfirmDialog::open(context, dialog, false, false);
}

}  // namespace vexo
