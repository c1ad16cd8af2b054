/*
 * Builds and runs the disease dialog, in add mode without a disease and in update mode with one,
 * where the field starts with the disease's title. Edits go through onTyped, which keeps the input
 * error in step with the text and clears any refusal from the server. submit sends only when the
 * text is non-empty, no error is held and no request is running, and it picks addDiseaseMethod or
 * editDiseaseMethod by mode. Each request coroutine sets the busy flag, awaits the repository and
 * hands the reply's meta to endSave. refresh pushes the errors and the busy flag into the label,
 * the submit button and the spinner.
 */
#include "view/diseases/desktop_add_diseases.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/dialog_parts.h"
#include "controls/spinner.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "utils/shared_preferences.h"
#include "view/look/palette.h"

namespace vexo {

using dialog_parts::uiFont;

namespace {

// Shared by onTyped and submit, so clearing the field and submitting it empty show the same
// message.
const QString kEnterName = QStringLiteral("Please enter Disease Name");

qint64 doctorId() {
  return SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId)).value_or(0);
}

}  // namespace

// One static delay for all disease dialogs; tests write through the returned reference to shorten
// it.
int& DesktopAddDiseases::closeDelayMs() {
  static int ms = 400;
  return ms;
}

DesktopAddDiseases::DesktopAddDiseases(std::optional<Disease> disease, QWidget* parent)
    : QWidget(parent), disease_(std::move(disease)) {
  setObjectName(QStringLiteral("DesktopAddDiseases"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(dialog_parts::titleStrip(title(), 17, 54, 20, this));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 18, 20, 10);
  body->setSpacing(6);
  _titleController = dialog_parts::nameInput(QStringLiteral("diseaseName"),
                                             QStringLiteral("Enter Diseases Name"), this);
  // Words are capitalised by on-screen keyboards; a desktop keyboard types as it is.
  _titleController->setInputMethodHints(Qt::ImhNoPredictiveText);
  // setText does not emit textEdited, so prefilling raises no input error; a disease without a
  // title starts with an empty field.
  _titleController->setText(disease_ ? disease_->title.value_or(QString()) : QString());
  connect(_titleController, &QLineEdit::textEdited, this, &DesktopAddDiseases::onTyped);
  body->addWidget(_titleController);
  // The name is typed at once: the field has the keyboard once the dialog shows.
  QTimer::singleShot(0, _titleController,
                     [field = _titleController] { field->setFocus(Qt::OtherFocusReason); });
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("diseaseNameError"));
  errorLabel_->setFont(uiFont(12, 500));
  errorLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  body->addWidget(errorLabel_);
  body->addStretch(1);
  outer->addLayout(body, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 20, 10);
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 40, 16);
  connect(cancel_, &QPushButton::clicked, this, &DesktopAddDiseases::closeDialog);
  buttons->addWidget(cancel_);
  submit_ = dialog_parts::primaryButton(disease_ ? QStringLiteral("Update") : QStringLiteral("Add"),
                                        QStringLiteral("submitButton"), footer, 40, 20);
  connect(submit_, &QPushButton::clicked, this, &DesktopAddDiseases::submit);
  buttons->addWidget(submit_);
  outer->addWidget(footer);

  spinner_ = new Spinner(36, palette::steelBlue, 3.0, this);
  spinner_->setObjectName(QStringLiteral("diseaseSpinner"));
  spinner_->hide();
  refresh();
}

DesktopAddDiseases::~DesktopAddDiseases() = default;

QCoro::Task<void> DesktopAddDiseases::open(QWidget* context, std::optional<Disease> disease) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) co_return;
  ui::Route* route = navigator->showDialog(new DesktopAddDiseases(std::move(disease)), false);
  if (!route->isFinished()) co_await qCoro(route, &ui::Route::finished);
}

QString DesktopAddDiseases::title() const {
  return disease_ ? QStringLiteral("Update Diseases") : QStringLiteral("Add Diseases");
}

QSize DesktopAddDiseases::sizeHint() const { return {400, 220}; }

// Clearing the field sets kEnterName; typing "a" afterwards clears it. Either edit also drops the
// server refusal, which is what lets submit send again.
void DesktopAddDiseases::onTyped(const QString& text) {
  if (text.isEmpty())
    _inputError = kEnterName;
  else
    _inputError.reset();
  _serverError.reset();
  refresh();
}

void DesktopAddDiseases::refresh() {
  errorLabel_->setText(_inputError.value_or(QString()));
  // While a request runs the submit button is disabled, so it cannot be clicked; submit also
  // checks the flag for callers that invoke it directly.
  submit_->setEnabled(!_isBusy);
  spinner_->setVisible(_isBusy);
  if (_isBusy) spinner_->raise();
}

void DesktopAddDiseases::submit() {
  refresh();
  const QString text = _titleController->text();
  if (_isBusy) return;
  // Trace: a refused save stores the server's message, so pressing Update with "Flu" in the field
  // matches neither branch and does nothing; editing the text clears the refusal and the next
  // press sends.
  if (!text.isEmpty() && !_inputError && !_serverError) {
    log(QStringLiteral("Hit Update Disease API"));
    if (disease_)
      editDiseaseMethod();
    else
      addDiseaseMethod();
  } else if (text.isEmpty()) {
    _inputError = kEnterName;
    refresh();
  }
}

QCoro::Task<void> DesktopAddDiseases::addDiseaseMethod() {
  // Cancel may destroy the dialog during the await; after it, the guard ends the coroutine before
  // any member is touched.
  QPointer<DesktopAddDiseases> self(this);
  _isBusy = true;
  refresh();
  AddDiseasesRequest request;
  request.doctorId = doctorId();
  request.title = _titleController->text();
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  std::optional<Meta> meta;
  try {
    // A throw from the request leaves meta empty, which endSave treats as no reply and leaves the
    // dialog busy.
    meta = (co_await repository.addDiseasesAPI(request)).meta;
  } catch (const std::exception& e) {
    // The dialog stays busy; "Cancel" closes it.
    log(QStringLiteral("addDiseases failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  endSave(meta);
}

QCoro::Task<void> DesktopAddDiseases::editDiseaseMethod() {
  QPointer<DesktopAddDiseases> self(this);
  _isBusy = true;
  refresh();
  EditDiseasesRequest request;
  // An update whose disease has no id sends 0 as the id.
  request.diseaseId = disease_->id.value_or(0);
  request.title = _titleController->text();
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  std::optional<Meta> meta;
  try {
    meta = (co_await repository.editDiseasesAPI(request)).meta;
  } catch (const std::exception& e) {
    log(QStringLiteral("editDiseases failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  endSave(meta);
}

// A reply closes the dialog 400 ms later, or keeps it open with the refusal
// that blocks the next submit; no reply keeps it busy ("Cancel" closes it).
void DesktopAddDiseases::endSave(const std::optional<Meta>& meta) {
  // Without a reply nothing changes here, so the spinner keeps turning and the submit button stays
  // disabled.
  if (meta) {
    _isBusy = false;
    if (meta->succeeded())
      QTimer::singleShot(closeDelayMs(), this, &DesktopAddDiseases::closeDialog);
    else
      _serverError = meta->message;
    refresh();
  }
  // Emitted on every path that reaches endSave, including failures, so a waiting caller sees each
  // request end.
  emit saveEnded();
}

void DesktopAddDiseases::closeDialog() {
  // Does nothing when the dialog is not held by a navigator.
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

void DesktopAddDiseases::resizeEvent(QResizeEvent*) {
  // The 36-pixel spinner is centred on each resize, and it is raised above the other widgets in
  // refresh whenever it is shown.
  spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36);
}

void DesktopAddDiseases::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

}  // namespace vexo
