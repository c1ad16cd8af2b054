#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <memory>

#include "controls/app_confirm_dialog.h"

namespace vexo {

// The delete confirmation of a category field: "Delete field?", "This will
// permanently delete the field" and the highlighted title with a full
// stop, "Delete" and "Cancel". "Delete" asks the backend to delete the
// field; a refusal shows the error toast with the reply's message ("Could
// not delete field" without one) and the action fails. A request that
// fails fails the action without a toast. The confirmation closes either way.
class DeleteCategoryFieldPopUp : public AppConfirmDialog {
  Q_OBJECT
 public:
  DeleteCategoryFieldPopUp(qint64 id, QString title, QWidget* parent = nullptr);

  // Shows the confirmation over the navigator that holds `context` as a
  // modal dialog that a click outside does not close; gives its outcome.
  static QCoro::Task<ConfirmOutcome> open(QWidget* context, qint64 id, QString title);

  qint64 id() const { return id_; }
  const QString& title() const { return title_; }

 private:
  using DialogRef = std::shared_ptr<QPointer<QWidget>>;
  DeleteCategoryFieldPopUp(qint64 id, QString title, DialogRef self, QWidget* parent);
  static QCoro::Task<void> deleteCategoryField(DialogRef dialog, qint64 id);

  qint64 id_;
  QString title_;
};

}  // namespace vexo
