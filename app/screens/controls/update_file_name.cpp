/*
 * Builds and runs the rename dialog: a title strip, a name input seeded with the name minus its
 * extension, an error line, and Cancel and Update buttons, with a loose spinner centred over them
 * while busy. Every edit re-validates into error_, and refresh mirrors error_ and busy_ onto the
 * label and spinner. Submitting by Update or Return validates again, then awaits the drive rename
 * and either closes with a success toast or stays open with a failure toast.
 */
#include "controls/update_file_name.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QString>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>

#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/dialog_parts.h"
#include "controls/drive_file_dialogs.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/spinner.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/record_rules.h"

namespace vexo {

using dialog_parts::errorFont;

namespace {

const QColor& kError = palette::red600;

}  // namespace

// The form without a drive argument takes the provider from the app stores.
UpdateFileName::UpdateFileName(QString title, QString path, QString name, QWidget* parent)
    : UpdateFileName(AppStores::instance().get<DriveProvider>(), std::move(title), std::move(path),
                     std::move(name), parent) {}

UpdateFileName::UpdateFileName(DriveProvider& drive, QString title, QString path, QString name,
                               QWidget* parent)
    : QWidget(parent),
      drive_(drive),
      title_(std::move(title)),
      path_(std::move(path)),
      name_(std::move(name)) {
  setObjectName(QStringLiteral("UpdateFileName"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  outer->addWidget(dialog_parts::titleStrip(title_, 17, 54, 20, this));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(20, 18, 20, 8);
  body->setSpacing(6);
  input_ =
      dialog_parts::nameInput(QStringLiteral("fileName"), QStringLiteral("Enter File Name"), this);
  input_->setText(DriveProvider::removeExtension(name_));
  connect(input_, &QLineEdit::textEdited, this, &UpdateFileName::onEdited);
  connect(input_, &QLineEdit::returnPressed, this, [this] { _submit(); });
  body->addWidget(input_);
  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("fileNameError"));
  errorLabel_->setFont(errorFont());
  errorLabel_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {kError}));
  body->addWidget(errorLabel_);
  body->addStretch(1);
  outer->addLayout(body, 1);

  QHBoxLayout* buttons = dialog_parts::footerRow(this, 20, 10);
  QWidget* footer = buttons->parentWidget();
  cancel_ = dialog_parts::cancelButton(footer, 40, 16);
  connect(cancel_, &QPushButton::clicked, this, &UpdateFileName::closeDialog);
  buttons->addWidget(cancel_);
  update_ = dialog_parts::primaryButton(QStringLiteral("Update"), QStringLiteral("updateButton"),
                                        footer, 40, 20);
  connect(update_, &QPushButton::clicked, this, [this] { _submit(); });
  buttons->addWidget(update_);
  outer->addWidget(footer);

  spinner_ = new Spinner(36, palette::steelBlue, 3.0, this);
  spinner_->hide();
  refresh();
}

QString UpdateFileName::text() const { return input_->text(); }

void UpdateFileName::setText(const QString& text) {
  input_->setText(text);
  // Setting text in code does not emit textEdited, so validation is run here by hand.
  onEdited(text);
}

void UpdateFileName::onEdited(const QString& text) {
  // Text that is empty or only spaces is refused before the name rule is asked.
  if (text.trimmed().isEmpty())
    error_ = QStringLiteral("Please enter File Name");
  else
    // The name the file gets, its extension included, follows the rule of
    // every name the user gives.
    error_ = record_rules::entryNameRefusal(renamedFileName(name_, text));
  refresh();
}

void UpdateFileName::refresh() {
  errorLabel_->setText(error_.value_or(QString()));
  spinner_->setVisible(busy_);
  if (busy_) spinner_->raise();
}

void UpdateFileName::resizeEvent(QResizeEvent*) {
  // The spinner is in no layout, so each resize re-centres its 36x36 box: a 341x231 dialog puts it
  // at (152, 97).
  spinner_->setGeometry((width() - 36) / 2, (height() - 36) / 2, 36, 36);
}

void UpdateFileName::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, 14); }

void UpdateFileName::closeDialog() {
  emit closed();
  // closed is emitted before the pop, and the pop is skipped when no navigator holds the dialog.
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this);
}

QCoro::Task<void> UpdateFileName::_submit() {
  // self tells, after the await, whether the dialog was destroyed while the rename ran.
  QPointer<UpdateFileName> self(this);
  onEdited(input_->text());
  // Validation reruns on the current text. An error, or a submit already in flight, stops here, so
  // Return plus a click starts only one rename.
  if (error_ || busy_) co_return;
  busy_ = true;
  refresh();
  const QString newName = renamedFileName(name_, input_->text());
  // Holding the provider in a local reference keeps the await from going through this.
  DriveProvider& drive = drive_;
  try {
    co_await drive.updateFileName(path_, newName);
  } catch (const std::exception& e) {
    if (!self) co_return;
    busy_ = false;
    refresh();
    messages::toast(this, QStringLiteral("Rename failed: ") + describeFailure(e),
                    messages::ToastKind::error);
    co_return;
  }
  if (!self) co_return;
  // The navigator is taken before closeDialog pops the dialog, so the success toast still has a
  // host.
  QWidget* host = ui::Navigator::of(this);
  closeDialog();
  messages::toast(host, QStringLiteral("File name updated"));
  busy_ = false;
}

}  // namespace vexo
