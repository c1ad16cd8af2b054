/*
 * Base for the spreadsheet's form dialogs: a subclass builds its layout with addField and
 * addButtons and implements submit(). The frame keeps the single error label and the Cancel
 * button. Cancel closes the dialog with an empty answer, while Enter and the confirm button both
 * call the subclass's submit(). sizeHint fixes the width and takes the height from the subclass's
 * layout. paintEvent draws the card, and the translucent background leaves everything outside the
 * rounded card unpainted.
 */
#include "view/spreadsheet/spreadsheet_dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ask.h"
#include "controls/dialog_parts.h"
#include "controls/home_widgets.h"
#include "controls/look/palette.h"

namespace vexo {

SpreadsheetDialogFrame::SpreadsheetDialogFrame(int width, qreal radius, QWidget* parent)
    : QWidget(parent), width_(width), radius_(radius) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QLineEdit* SpreadsheetDialogFrame::addField(QVBoxLayout* layout, const QString& objectName,
                                            const QString& placeholder, const QString& errorName,
                                            bool wrapError) {
  QLineEdit* field = dialog_parts::nameInput(objectName, placeholder, this);
  // error_ is created a few lines below; the lambda runs only on later typing, by which time it is
  // set.
  connect(field, &QLineEdit::textEdited, this, [this] { error_->clear(); });
  connect(field, &QLineEdit::returnPressed, this, [this] { submit(); });
  layout->addWidget(field);
  // The field has the keyboard once the dialog shows: its text is typed at once.
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  layout->addSpacing(4);
  error_ = new QLabel(this);
  error_->setObjectName(errorName);
  error_->setFont(dialog_parts::errorFont());
  error_->setStyleSheet(palette::sheet(QStringLiteral("color: @red600;")));
  error_->setWordWrap(wrapError);
  layout->addWidget(error_);
  return field;
}

QPushButton* SpreadsheetDialogFrame::addButtons(QVBoxLayout* layout, const QString& confirmLabel,
                                                const QString& confirmName) {
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Closing with no answer value gives the caller an invalid QVariant, which the dialogs read as
  // cancelled.
  connect(cancel_, &QPushButton::clicked, this, [this] { answer(this); });
  buttons->addWidget(cancel_);
  QPushButton* confirm = home_widgets::filledButton(confirmLabel, palette::richBlack, this);
  confirm->setObjectName(confirmName);
  connect(confirm, &QPushButton::clicked, this, [this] { submit(); });
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  return confirm;
}

// Gives an empty string before addField has created the label.
QString SpreadsheetDialogFrame::errorText() const { return error_ ? error_->text() : QString(); }

// Needs addField to have run first, because error_ is null until then.
void SpreadsheetDialogFrame::showError(const QString& text) { error_->setText(text); }

QSize SpreadsheetDialogFrame::sizeHint() const {
  // The height is 0 until the subclass installs a layout.
  return {width_, layout() ? layout()->sizeHint().height() : 0};
}

void SpreadsheetDialogFrame::paintEvent(QPaintEvent*) { dialog_parts::paintCard(this, radius_); }

}  // namespace vexo
