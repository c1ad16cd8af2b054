#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "controls/app_confirm_dialog.h"
#include "controls/look/icons.h"
#include "model/meta.h"

class QWidget;

namespace vexo {

// What the catalogue pages delete after asking.
enum class CatalogItem { category, categoryField, disease };

// One deletion of the catalogue: the texts of its confirmation (the item's
// name, with a full stop, follows the message in bold), the text of the
// error toast when the backend refuses without a message, whether a request
// that fails is told by a toast of its own, and the request itself.
struct CatalogDelete {
  QString objectName;
  QString title;
  QString message;
  Icon icon;
  QString refusedText;
  bool toastsFailedRequest;
  std::function<QCoro::Task<Meta>(qint64 id)> request;
};

const CatalogDelete& catalogDelete(CatalogItem item);

// Asks whether to delete the item `id` named `name`, over the navigator that
// holds `context`, in a dialog that a click beside it does not close. "Delete"
// runs the item's request; a refusal shows the error toast with the reply's
// message (the row's refused text without one) and the deletion fails. The
// dialog closes either way.
QCoro::Task<ConfirmOutcome> confirmCatalogDelete(QWidget* context, CatalogItem item, qint64 id,
                                                 QString name);

}  // namespace vexo
