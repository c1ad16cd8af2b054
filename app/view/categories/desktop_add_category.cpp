/*
 * Builds and runs the category dialog: the constructor lays out a title strip, one name field with
 * its error label, and a Cancel and Add-or-Update footer, and whether a category was given fixes
 * the mode for the dialog's whole life. Typing goes through onTyped, which sets or clears the
 * input error and always clears a server refusal. submit checks those errors and the busy flag,
 * then starts addCategoryMethod or editCategoryMethod. Both coroutines mark the dialog busy, await
 * the repository and pass the reply's meta to endSave, which schedules the close or records the
 * refusal. refresh is the one step that copies this state into the error label and the spinner.
 */
#include "view/categories/desktop_add_category.h"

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

// Reads the stored doctor id for the add request; when none is stored, 0 is sent.
qint64 doctorId() {
  return SharedPreferences::instance().getInt(QString::fromLatin1(prefs::kDoctorId)).value_or(0);
}

}  // namespace

// A function-local static, so every category dialog shares one delay, and a test that writes
// through the returned reference changes it for all later saves.
int& DesktopAddCategory::closeDelayMs() {
  static int ms = 400;
  return ms;
}

DesktopAddCategory::DesktopAddCategory(std::optional<CategoryData> category, QWidget* parent)
    : QWidget(parent), category_(std::move(category)) {
  setObjectName(QStringLiteral("DesktopAddCategory"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(dialog_parts::titleStrip(title(), 17, 54, 20, this));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 18, 20, 10);
  body->setSpacing(6);
  // The field starts empty in both modes.
  _titleController = dialog_parts::nameInput(QStringLiteral("categoryName"),
                                             QStringLiteral("Enter Diseases Name"), this);
  _titleController->setInputMethodHints(Qt::ImhNoPredictiveText);
  connect(_titleController, &QLineEdit::textEdited, this, &DesktopAddCategory::onTyped);
  connect(_titleController, &QLineEdit::returnPressed, this, &DesktopAddCategory::submit);
  body->addWidget(_titleController);
  // The focus call waits for a zero-delay timer, so it runs from the event loop after
  // construction, once the navigator has shown the dialog; the field is the timer's context, so
  // the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, _titleController,
                     [field = _titleController] { field->setFocus(Qt::OtherFocusReason); });
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("categoryNameError"));
  errorLabel_->setFont(uiFont(12, 500));
  errorLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  body->addWidget(errorLabel_);
  body->addStretch(1);
  outer->addLayout(body, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 20, 10);
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 40, 16);
  connect(cancel_, &QPushButton::clicked, this, &DesktopAddCategory::closeDialog);
  buttons->addWidget(cancel_);
  submit_ =
      dialog_parts::primaryButton(category_ ? QStringLiteral("Update") : QStringLiteral("Add"),
                                  QStringLiteral("submitButton"), footer, 40, 20);
  connect(submit_, &QPushButton::clicked, this, &DesktopAddCategory::submit);
  buttons->addWidget(submit_);
  outer->addWidget(footer);

  spinner_ = new Spinner(36, palette::steelBlue, 3.0, this);
  spinner_->setObjectName(QStringLiteral("categorySpinner"));
  spinner_->hide();
  // Runs once here so the dialog starts with an empty error label and a hidden spinner.
  refresh();
}

DesktopAddCategory::~DesktopAddCategory() = default;

QCoro::Task<void> DesktopAddCategory::open(QWidget* context, std::optional<CategoryData> category) {
  // With no context the root navigator is used; when there is no navigator at all, the task ends
  // at once and nothing is shown.
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) co_return;
  ui::Route* route = navigator->showDialog(new DesktopAddCategory(std::move(category)), false);
  // A route that has already finished will not emit finished again, so it is checked before
  // waiting, or the task would never end.
  if (!route->isFinished()) co_await qCoro(route, &ui::Route::finished);
}

QString DesktopAddCategory::title() const {
  return category_ ? QStringLiteral("Update Category") : QStringLiteral("Add Category");
}

QString DesktopAddCategory::errorShown() const { return errorLabel_->text(); }

QSize DesktopAddCategory::sizeHint() const { return {400, 220}; }

void DesktopAddCategory::onTyped(const QString& text) {
  if (text.isEmpty())
    _inputError = QStringLiteral("Please enter Category Name");
  else
    _inputError.reset();
  _serverError.reset();
  refresh();
}

void DesktopAddCategory::refresh() {
  errorLabel_->setText(_inputError.value_or(QString()));
  spinner_->setVisible(_isBusy);
  if (_isBusy) spinner_->raise();
}

void DesktopAddCategory::submit() {
  refresh();
  // A second press while a request runs stops here; only the two request coroutines set the flag,
  // and only a reply in endSave clears it.
  if (_isBusy) return;  // one request at a time
  const QString text = _titleController->text();
  // Sends only when the field has text and neither error is set. A kept refusal blocks every press
  // until an edit clears it, and non-empty text with an error does nothing, not even a message.
  if (!text.isEmpty() && !_inputError && !_serverError) {
    log(QStringLiteral("Hit Update Category API"));
    if (category_)
      editCategoryMethod();
    else
      addCategoryMethod();
  } else if (text.isEmpty()) {
    _inputError = QStringLiteral("Please enter category title");
    refresh();
  }
}

QCoro::Task<void> DesktopAddCategory::addCategoryMethod() {
  // Cancel can close and destroy the dialog while the request is awaited; the guard lets the
  // coroutine end without touching the widget.
  QPointer<DesktopAddCategory> self(this);
  _isBusy = true;
  refresh();
  AddCategoryRequestBody request;
  request.doctorId = doctorId();
  // The title is read before the await, so text typed while the request runs is not sent.
  request.title = _titleController->text();
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  std::optional<Meta> meta;
  try {
    // Only the reply's meta is kept; a throw leaves meta empty, so endSave leaves the dialog busy.
    meta = (co_await repository.addCategoryAPI(request)).meta;
  } catch (const std::exception& e) {
    // The dialog stays busy; "Cancel" closes it.
    log(QStringLiteral("addCategory failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  endSave(meta);
}

QCoro::Task<void> DesktopAddCategory::editCategoryMethod() {
  QPointer<DesktopAddCategory> self(this);
  _isBusy = true;
  refresh();
  EditCategoryRequestBody request;
  request.categoryId = category_->id;
  request.title = _titleController->text();
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  std::optional<Meta> meta;
  try {
    meta = (co_await repository.editCategoryAPI(request)).meta;
  } catch (const std::exception& e) {
    log(QStringLiteral("editCategory failed: ") + describeFailure(e));
  }
  if (!self) co_return;
  endSave(meta);
}

// A reply closes the dialog 400 ms later, or keeps it open with the refusal
// that blocks the next submit; no reply keeps it busy ("Cancel" closes it).
void DesktopAddCategory::endSave(const std::optional<Meta>& meta) {
  // Only a reply clears the busy flag. For example, a refusal with message "M" stores "M" in
  // _serverError and keeps the dialog open.
  if (meta) {
    _isBusy = false;
    if (meta->succeeded())
      QTimer::singleShot(closeDelayMs(), this, &DesktopAddCategory::closeDialog);
    else
      _serverError = meta->message;
    refresh();
  }
  emit saveEnded();
}

void DesktopAddCategory::closeDialog() {
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

void DesktopAddCategory::resizeEvent(QResizeEvent*) {
  // Keeps the 36-pixel spinner centred: at the 400 by 220 size hint its top-left corner is at
  // (182, 92).
  spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36);
}

void DesktopAddCategory::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

}  // namespace vexo
