/*
 * A dialog for a category field's title. Given a field, it edits that field: Update sends the new
 * title through NetworkRepository and closes the dialog shortly after the server reports success.
 * Without a field it shows a notice and keeps submit disabled, so nothing is sent. _inputError,
 * _serverError and _isBusy are the state; refresh turns them into the error text, whether submit
 * is enabled and whether the spinner shows. open shows the dialog through a navigator and waits
 * until its route finishes.
 */
#include "view/categories/add_category_field_pop_up.h"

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
#include "view/look/palette.h"

namespace vexo {

using dialog_parts::uiFont;

// Returns a reference to a function-level static, so the close delay can be changed, and the
// change applies to every instance.
int& AddCategoryFieldPopUp::closeDelayMs() {
  static int ms = 400;
  return ms;
}

QString AddCategoryFieldPopUp::addUnavailableText() {
  return QStringLiteral("Adding a field is not available yet.");
}

AddCategoryFieldPopUp::AddCategoryFieldPopUp(std::optional<CategoryField> field, QWidget* parent)
    : QWidget(parent), field_(std::move(field)) {
  setObjectName(QStringLiteral("AddCategoryFieldPopUp"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(dialog_parts::titleStrip(title(), 17, 54, 20, this));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 18, 20, 10);
  body->setSpacing(6);
  _titleController = dialog_parts::nameInput(QStringLiteral("fieldName"),
                                             QStringLiteral("Enter Field Name"), this);
  _titleController->setInputMethodHints(Qt::ImhNoPredictiveText);
  // Prefilled with the field's title, or left empty when the field has none or there is no field.
  _titleController->setText(field_ ? field_->title.value_or(QString()) : QString());
  connect(_titleController, &QLineEdit::textEdited, this, &AddCategoryFieldPopUp::onTyped);
  connect(_titleController, &QLineEdit::returnPressed, this, &AddCategoryFieldPopUp::submit);
  body->addWidget(_titleController);
  // Focus is set after the current event, once the dialog is up. The edit is the timer's context,
  // so the call is dropped if the edit is gone.
  QTimer::singleShot(0, _titleController,
                     [edit = _titleController] { edit->setFocus(Qt::OtherFocusReason); });
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("fieldNameError"));
  errorLabel_->setFont(uiFont(12, 500));
  errorLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  body->addWidget(errorLabel_);
  // The notice has text and is visible only in add mode (no field).
  notice_ = new QLabel(field_ ? QString() : addUnavailableText(), this);
  notice_->setObjectName(QStringLiteral("fieldAddNotice"));
  notice_->setWordWrap(true);
  notice_->setFont(uiFont(13, 500));
  notice_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate600;")));
  notice_->setVisible(!field_);
  body->addWidget(notice_);
  body->addStretch(1);
  outer->addLayout(body, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 20, 10);
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 40, 16);
  connect(cancel_, &QPushButton::clicked, this, &AddCategoryFieldPopUp::closeDialog);
  buttons->addWidget(cancel_);
  submit_ = dialog_parts::primaryButton(field_ ? QStringLiteral("Update") : QStringLiteral("Add"),
                                        QStringLiteral("submitButton"), footer, 40, 20);
  connect(submit_, &QPushButton::clicked, this, &AddCategoryFieldPopUp::submit);
  // Disabled in the add mode, and seen to be.
  submit_->setStyleSheet(submit_->styleSheet() +
                         palette::sheet(QStringLiteral(
                             "QPushButton:disabled { background: @slate300; color: @white; }")));
  buttons->addWidget(submit_);
  outer->addWidget(footer);

  spinner_ = new Spinner(36, palette::steelBlue, 3.0, this);
  spinner_->setObjectName(QStringLiteral("fieldSpinner"));
  spinner_->hide();
  refresh();
}

AddCategoryFieldPopUp::~AddCategoryFieldPopUp() = default;

QCoro::Task<void> AddCategoryFieldPopUp::open(QWidget* context,
                                              std::optional<CategoryField> field) {
  // Uses the context's navigator, or the root one when there is no context. With no navigator at
  // all, the call returns at once.
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) co_return;
  ui::Route* route = navigator->showDialog(new AddCategoryFieldPopUp(std::move(field)), false);
  // Waits only when the route has not already finished.
  if (!route->isFinished()) co_await qCoro(route, &ui::Route::finished);
}

QString AddCategoryFieldPopUp::title() const {
  return field_ ? QStringLiteral("Update Category Field") : QStringLiteral("Add Category Field");
}

QString AddCategoryFieldPopUp::errorShown() const { return errorLabel_->text(); }
QString AddCategoryFieldPopUp::noticeShown() const {
  return notice_->isVisibleTo(this) ? notice_->text() : QString();
}

// The dialog is taller in add mode to make room for the notice.
QSize AddCategoryFieldPopUp::sizeHint() const { return {400, field_ ? 220 : 250}; }

void AddCategoryFieldPopUp::onTyped(const QString& text) {
  // Any typing clears the server error, so a failed Update can be retried after an edit. Empty
  // text sets an input error.
  if (text.isEmpty())
    _inputError = QStringLiteral("Please enter Field Name");
  else
    _inputError.reset();
  _serverError.reset();
  refresh();
}

void AddCategoryFieldPopUp::refresh() {
  errorLabel_->setText(_inputError.value_or(QString()));
  // No request creates a field: the add mode cannot be submitted.
  submit_->setEnabled(field_.has_value());
  spinner_->setVisible(_isBusy);
  if (_isBusy) spinner_->raise();
}

void AddCategoryFieldPopUp::submit() {
  refresh();
  if (_isBusy) return;  // one request at a time
  const QString text = _titleController->text();
  // The empty check runs on submit too, because the text may never have been edited. Its message
  // differs from the one in onTyped.
  if (text.isEmpty()) {
    _inputError = QStringLiteral("Please enter field title");
    refresh();
    return;
  }
  // Any pending error blocks submit, including a server error until the user types again.
  if (_inputError || _serverError) return;
  if (!field_) return;  // the notice says adding is not available; nothing is sent
  log(QStringLiteral("Hit Update Disease API"));
  // Started and not awaited; the coroutine continues on its own.
  editCategoryFieldMethod();
}

QCoro::Task<void> AddCategoryFieldPopUp::editCategoryFieldMethod() {
  QPointer<AddCategoryFieldPopUp> self(this);
  _isBusy = true;
  refresh();
  EditCategoryFieldRequestBody request;
  request.categoryFieldId = field_->id;
  request.title = _titleController->text();
  NetworkRepository& repository = AppStores::instance().get<NetworkRepository>();
  std::optional<Meta> meta;
  // If the request throws, meta stays empty, so _isBusy and the spinner stay on.
  try {
    meta = (co_await repository.editCategoryFieldAPI(request)).meta;
  } catch (const std::exception& e) {
    // The dialog stays busy; "Cancel" closes it.
    log(QStringLiteral("editCategoryField failed: ") + describeFailure(e));
  }
  // Nothing more happens, not even saveEnded, if the dialog was destroyed during the request.
  if (!self) co_return;
  if (meta) {
    _isBusy = false;
    // Success closes the dialog after closeDelayMs. A failure keeps the server's message in
    // _serverError, which is not shown in the error label but blocks submit until the next
    // keystroke.
    if (meta->succeeded())
      QTimer::singleShot(closeDelayMs(), this, &AddCategoryFieldPopUp::closeDialog);
    else
      _serverError = meta->message;
    refresh();
  }
  // Emitted after success, failure or a thrown request alike, as long as the dialog still exists.
  emit saveEnded();
}

void AddCategoryFieldPopUp::closeDialog() {
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

void AddCategoryFieldPopUp::resizeEvent(QResizeEvent*) {
  // Keeps the 36 by 36 spinner centred over the dialog whenever it resizes.
  spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36);
}

void AddCategoryFieldPopUp::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

}  // namespace vexo
