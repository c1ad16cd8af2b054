/*
 * Shows a card that asks for one name: a title strip, a text field, an error line, an optional
 * notice and a footer with Cancel and a submit button, plus a spinner over the centre while a save
 * runs. Edits are checked in onTyped, submit() checks the text and the stored state, then send()
 * awaits save() and either schedules the close or keeps the server's refusal. The input error, the
 * server error and the busy flag are the shared state; refresh() turns them into the error text,
 * the submit button's enabled state and the spinner's visibility. Closing asks the enclosing
 * navigator to pop this widget.
 */
#include "controls/name_dialog.h"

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
#include "controls/look/palette.h"
#include "controls/spinner.h"
#include "utils/log.h"

namespace vexo {

using dialog_parts::errorFont;
using dialog_parts::uiFont;

// A function-local static returned by reference, so one delay (400 ms unless changed) is shared by
// every dialog and can be set, for example to 0, at run time.
int& NameDialog::closeDelayMs() {
  static int ms = 400;
  return ms;
}

NameDialog::NameDialog(NameDialogTexts texts, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)) {
  setObjectName(texts_.objectName);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(dialog_parts::titleStrip(texts_.title, 17, 54, 20, this));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 18, 20, 10);
  body->setSpacing(6);
  _titleController = dialog_parts::nameInput(texts_.inputName, texts_.hint, this);
  // Words are capitalised by on-screen keyboards; a desktop keyboard types as it is.
  _titleController->setInputMethodHints(Qt::ImhNoPredictiveText);
  _titleController->setText(texts_.initialText);
  connect(_titleController, &QLineEdit::textEdited, this, &NameDialog::onTyped);
  if (texts_.submitOnReturn)
    connect(_titleController, &QLineEdit::returnPressed, this, &NameDialog::submit);
  body->addWidget(_titleController);
  // The name is typed at once: the field has the keyboard once the dialog shows.
  QTimer::singleShot(0, _titleController,
                     [edit = _titleController] { edit->setFocus(Qt::OtherFocusReason); });
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(texts_.errorName);
  errorLabel_->setFont(errorFont());
  errorLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  body->addWidget(errorLabel_);
  // notice_ stays null when there is no notice text; noticeShown() and sizeHint() test it.
  if (!texts_.notice.isEmpty()) {
    notice_ = new QLabel(texts_.notice, this);
    notice_->setObjectName(texts_.noticeName);
    notice_->setWordWrap(true);
    notice_->setFont(uiFont(13, 500));
    notice_->setStyleSheet(palette::sheet(QStringLiteral("color: @slate600;")));
    body->addWidget(notice_);
  }
  body->addStretch(1);
  outer->addLayout(body, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 20, 10);
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 40, 16);
  // Cancel closes at once, even while busy; a save still in flight finds the dialog gone through
  // the guard in send().
  connect(cancel_, &QPushButton::clicked, this, &NameDialog::closeDialog);
  buttons->addWidget(cancel_);
  submit_ = dialog_parts::primaryButton(texts_.submitText, QStringLiteral("submitButton"), footer,
                                        40, 20);
  connect(submit_, &QPushButton::clicked, this, &NameDialog::submit);
  // A disabled submit button is seen to be.
  submit_->setStyleSheet(submit_->styleSheet() +
                         palette::sheet(QStringLiteral(
                             "QPushButton:disabled { background: @slate300; color: @white; }")));
  buttons->addWidget(submit_);
  outer->addWidget(footer);

  // The spinner is outside every layout: resizeEvent places it and refresh() raises it above the
  // other children while busy.
  spinner_ = new Spinner(36, palette::steelBlue, 3.0, this);
  spinner_->setObjectName(texts_.spinnerName);
  spinner_->hide();
  // Sets the submit button's first state, disabled from the start when canSave is false.
  refresh();
}

NameDialog::~NameDialog() = default;

// Only the input error reaches this label; a server refusal is held in _serverError and not shown
// here.
QString NameDialog::errorShown() const { return errorLabel_->text(); }

QString NameDialog::noticeShown() const {
  return notice_ && notice_->isVisibleTo(this) ? notice_->text() : QString();
}

// 30 px taller when the dialog carries a notice.
QSize NameDialog::sizeHint() const { return {400, notice_ ? 250 : 220}; }

// textEdited fires for the user's edits only, not for setText, so the initial text is not checked
// here. Any edit clears a stored server refusal, which is what lets submit() run again.
void NameDialog::onTyped(const QString& text) {
  if (text.isEmpty())
    _inputError = texts_.typedEmptyError;
  else
    _inputError.reset();
  _serverError.reset();
  refresh();
}

void NameDialog::refresh() {
  errorLabel_->setText(_inputError.value_or(QString()));
  // Errors do not disable the button; submit() checks them itself when pressed.
  submit_->setEnabled(texts_.canSave && !_isBusy);
  spinner_->setVisible(_isBusy);
  if (_isBusy) spinner_->raise();
}

// Order matters: busy first, then empty text, which shows submitEmptyError even if the field was
// never edited, then any stored error or canSave false stops without a message. Example: after a
// refusal, pressing submit does nothing until the text is edited.
void NameDialog::submit() {
  refresh();
  if (_isBusy) return;  // one request at a time
  const QString text = _titleController->text();
  if (text.isEmpty()) {
    _inputError = texts_.submitEmptyError;
    refresh();
    return;
  }
  if (_inputError || _serverError || !texts_.canSave) return;
  log(lcUi(), texts_.logLine);
  send(text);
}

// A reply closes the dialog after the delay, or keeps it open with the
// refusal that blocks the next submit; no reply keeps it busy ("Cancel"
// closes it).
QCoro::Task<void> NameDialog::send(QString text) {
  QPointer<NameDialog> self(this);
  _isBusy = true;
  refresh();
  const std::optional<Meta> meta = co_await save(std::move(text));
  // The guard notices a dialog destroyed during the await, for instance after Cancel, and returns
  // without touching members and without emitting saveEnded.
  if (!self) co_return;
  // With no reply, _isBusy stays true and refresh() is skipped, so the spinner stays up and submit
  // stays disabled; saveEnded is still emitted.
  if (meta) {
    _isBusy = false;
    if (meta->succeeded())
      QTimer::singleShot(closeDelayMs(), this, &NameDialog::closeDialog);
    else
      _serverError = meta->message;
    refresh();
  }
  emit saveEnded();
}

void NameDialog::closeDialog() {
  // Does nothing when no navigator is found for this widget.
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

void NameDialog::resizeEvent(QResizeEvent*) {
  // Centres the 36 px spinner: at 400 by 220 it sits at (182, 92).
  spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36);
}

void NameDialog::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

}  // namespace vexo
