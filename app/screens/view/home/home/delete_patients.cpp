#include "view/home/home/delete_patients.h"

#include <ui_engine/ui_app.h>

#include <QPointer>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "controller/drive_provider.h"
#include "controller/records_store.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo::delete_patients {
namespace {

const QString kDeleted = QStringLiteral("deleted");

// A failure whose text is shown as it stands.
[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

// What "Delete" runs. `answer` is shared with the opener, which marks it
// answered once the dialog closed: a deletion cancelled meanwhile tells its
// folder failure itself, over `navigator`.
QCoro::Task<void> deleteRecord(QString folderId, QString patientId,
                               std::shared_ptr<QVariantMap> answer,
                               QPointer<ui::Navigator> navigator) {
  // The id is checked before anything is deleted.
  const std::optional<qint64> id = parsePatientId(patientId);
  if (!id) fail(QStringLiteral("this record has no valid id"));

  const DeletePatientsResponse reply =
      co_await AppStores::instance().get<RecordsStore>().deleteRecord(*id);
  if (!reply.meta.succeeded()) {
    // The record stays, and so do its files.
    const QString message = reply.meta.message.value_or(QString()).trimmed();
    fail(message.isEmpty() ? QStringLiteral("the server did not delete the record") : message);
  }

  // The backend has deleted the record: now its folder.
  QString folderError;
  int filesLeft = 0;
  if (!folderId.isEmpty()) {
    try {
      co_await AppStores::instance().get<DriveProvider>().deletePatients(folderId);
    } catch (const CloudObjectsLeftException& e) {
      folderError = describeFailure(e);
      filesLeft = int(e.left().size());
    } catch (const std::exception& e) {
      folderError = describeFailure(e);
    }
  }
  log(lcUi(), QStringLiteral("DELETED"));
  if (answer->contains(kDeleted)) {
    // Cancelled meanwhile: the opener has reloaded already; only a failure is told.
    if (!folderError.isEmpty())
      messages::toast(navigator.data(), folderFailureText(folderError, filesLeft),
                      messages::ToastKind::error);
    co_return;
  }
  answer->insert(kDeleted, true);
  if (!folderError.isEmpty()) {
    answer->insert(QStringLiteral("folderError"), folderError);
    answer->insert(QStringLiteral("filesLeft"), filesLeft);
  }
}

AppConfirmDialog* dialog(QString folderId, QString patientId, const QString& name,
                         std::shared_ptr<QVariantMap> answer, ui::Navigator* navigator) {
  auto* confirm = new AppConfirmDialog(
      {QStringLiteral("Are you sure ?"), QStringLiteral("Delete ") + name}, Icon::deleteOutline,
      [folderId = std::move(folderId), patientId = std::move(patientId), answer,
       host = QPointer<ui::Navigator>(navigator)] {
        return deleteRecord(folderId, patientId, answer, host);
      },
      {ConfirmLook::panel});
  confirm->setObjectName(QStringLiteral("deletePatientsDialog"));
  confirm->setToastsFailure(true);
  confirm->setCloseDelayMs(closeDelayMs());
  return confirm;
}

}  // namespace

QString folderFailureText(const QString& error, int filesLeft) {
  QString text = QStringLiteral("Patient deleted, but its folder could not be removed: ");
  if (filesLeft > 0)
    text += (filesLeft == 1 ? QStringLiteral("1 file is left. ")
                            : QStringLiteral("%1 files are left. ").arg(filesLeft));
  return text + error;
}

int& closeDelayMs() {
  static int delay = 400;
  return delay;
}

std::optional<qint64> parsePatientId(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  const QString trimmed = text.trimmed();
  if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 id = trimmed.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

QCoro::Task<QVariantMap> ask(QWidget* context, QString folderId, QString patientId, QString name) {
  auto answer = std::make_shared<QVariantMap>();
  // Asked over the navigator: the dialog stays when the page that opened it goes.
  ui::Navigator* navigator = ui::Navigator::of(context);
  AppConfirmDialog* confirm = dialog(folderId, patientId, name, answer, navigator);
  const QVariant reply = co_await vexo::ask(navigator, confirm, false);
  const bool confirmed = reply.toBool();
  if (!confirmed || !answer->contains(kDeleted)) {
    answer->clear();
    answer->insert(kDeleted, false);
  }
  // A copy: the running deletion still reads the shared answer.
  const QVariantMap result = *answer;
  co_return result;
}

}  // namespace vexo::delete_patients
