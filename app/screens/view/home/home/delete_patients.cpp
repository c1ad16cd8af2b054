#include "view/home/home/delete_patients.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controller/records_store.h"
#include "controls/home_style.h"
#include "controls/loading_widget.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "model/json.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {
namespace {

constexpr int kWidth = 420;

QString failureText(const QString& reason) { return QStringLiteral("Delete failed: ") + reason; }

}  // namespace

QString DeletePatients::folderFailureText(const QString& error, int filesLeft) {
  QString text = QStringLiteral("Patient deleted, but its folder could not be removed: ");
  if (filesLeft > 0)
    text += (filesLeft == 1 ? QStringLiteral("1 file is left. ")
                            : QStringLiteral("%1 files are left. ").arg(filesLeft));
  return text + error;
}

namespace {

void reportFailure(QWidget* context, const QString& reason) {
  messages::toast(context, failureText(reason), messages::ToastKind::error);
}

}  // namespace

int& DeletePatients::closeDelayMs() {
  static int delay = 400;
  return delay;
}

std::optional<qint64> DeletePatients::parsePatientId(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  const QString trimmed = text.trimmed();
  if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 id = trimmed.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return id;
}

DeletePatients::DeletePatients(QString folderId, QString patientId, QString name, QWidget* parent)
    : DialogPanel(kWidth, 16, parent),
      folderId_(std::move(folderId)),
      patientId_(std::move(patientId)),
      name_(std::move(name)) {
  setObjectName(QStringLiteral("DeletePatients"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Title bar.
  auto* titleBar = new QWidget(this);
  auto* titleRow = new QHBoxLayout(titleBar);
  titleRow->setContentsMargins(24, 20, 24, 16);
  auto* title = home_widgets::label(QStringLiteral("Are you sure ?"), text_styles::dialogTitle(),
                                    palette::richBlack, titleBar);
  title->setObjectName(QStringLiteral("deleteTitle"));
  titleRow->addWidget(title);
  column->addWidget(titleBar);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(palette::sheet(QStringLiteral("color: @gray200;")));
  column->addWidget(rule);

  // The question.
  auto* text = home_widgets::label(QStringLiteral("Delete ") + name_, text_styles::searchText(),
                                   palette::textStrong, this);
  text->setObjectName(QStringLiteral("deleteText"));
  text->setWordWrap(true);
  text->setContentsMargins(24, 20, 24, 24);
  text->setMinimumHeight(72);
  column->addWidget(text);

  // Bottom bar.
  auto* bottom = new QWidget(this);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(24, 8, 24, 20);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), bottom);
  cancel_->setObjectName(QStringLiteral("deleteCancel"));
  delete_ = home_widgets::filledButton(QStringLiteral("Delete"), palette::danger, bottom);
  delete_->setObjectName(QStringLiteral("deleteConfirm"));
  buttons->addWidget(cancel_);
  buttons->addSpacing(8);
  buttons->addWidget(delete_);
  column->addWidget(bottom);

  loading_ = new LoadingWidget(this);
  loading_->hide();

  connect(cancel_, &QPushButton::clicked, this, [this] {
    QVariantMap result;
    result.insert(QStringLiteral("deleted"), false);
    closeWith(result);
  });
  connect(delete_, &QPushButton::clicked, this, [this] { _deletePatients(); });
}

void DeletePatients::resizeEvent(QResizeEvent* event) {
  DialogPanel::resizeEvent(event);
  const QSize box = loading_->sizeHint();
  loading_->setGeometry(
      QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box));
}

void DeletePatients::setBusy(bool busy) {
  busy_ = busy;
  delete_->setEnabled(!busy);
  loading_->setVisible(busy);
  if (busy) loading_->raise();
}

void DeletePatients::closeWith(const QVariant& result) {
  if (closed_) return;
  closed_ = true;
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, result);
}

QCoro::Task<void> DeletePatients::_deletePatients() {
  if (busy_ || closed_) co_return;
  QPointer<DeletePatients> self(this);
  // The id is checked before anything is deleted.
  const std::optional<qint64> id = parsePatientId(patientId_);
  if (!id) {
    reportFailure(this, QStringLiteral("this record has no valid id"));
    co_return;
  }
  const QString folderId = folderId_;
  setBusy(true);

  std::optional<DeletePatientsResponse> reply;
  QString failure;
  try {
    reply = co_await AppStores::instance().get<RecordsStore>().deleteRecord(*id);
  } catch (const std::exception& e) {
    failure = describeFailure(e);
  }
  if (reply) {
    if (!reply->meta.succeeded()) {
      const QString message = reply->meta.message.value_or(QString()).trimmed();
      failure =
          message.isEmpty() ? QStringLiteral("the server did not delete the record") : message;
    }
  }
  if (!failure.isEmpty()) {
    // The record stays, and so do its files.
    reportFailure(self ? self.data() : nullptr, failure);
    if (self) self->setBusy(false);
    co_return;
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
  log(QStringLiteral("DELETED"));
  if (!self || self->closed_) {
    // Cancelled meanwhile: the opener has reloaded already; only a failure is told.
    if (!folderError.isEmpty())
      messages::toast(nullptr, DeletePatients::folderFailureText(folderError, filesLeft),
                      messages::ToastKind::error);
    co_return;
  }
  self->setBusy(false);
  QVariantMap result;
  result.insert(QStringLiteral("deleted"), true);
  if (!folderError.isEmpty()) {
    result.insert(QStringLiteral("folderError"), folderError);
    result.insert(QStringLiteral("filesLeft"), filesLeft);
  }
  self->delete_->setEnabled(false);
  QTimer::singleShot(closeDelayMs(), self.data(), [self, result] {
    if (self) self->closeWith(result);
  });
}

}  // namespace vexo
