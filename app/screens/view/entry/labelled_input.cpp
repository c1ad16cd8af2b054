/*
 * Stacks an optional label, a CustomTextfield and a MessageLabel in one column with 6 pixels
 * between them. The input's own TextController holds the text: text() and setText() go through it,
 * and the field is handed the same controller, so both share one text. The message lives in the
 * MessageLabel, which message() reads back.
 */
#include "view/entry/labelled_input.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/text_controller.h"
#include "view/entry/message_label.h"

namespace vexo {

LabelledInput::LabelledInput(Options options, QWidget* parent)
    : QWidget(parent), controller_(new TextController(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // An empty label makes no QLabel, and label() then returns null.
  if (!options.label.isEmpty()) {
    label_ = new QLabel(options.label, this);
    label_->setFont(text_styles::buttonLabel());
    label_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textStrong}));
    column->addWidget(label_);
  }
  CustomTextfield::Options field;
  field.hint = options.hint;
  field.controller = controller_;
  // The callback is moved into the field, which runs it on the user's edits.
  field.onChanged = std::move(options.onChanged);
  field.maxLines = options.maxLines;
  field.height = options.height;
  field.keyboardType = options.keyboardType;
  field_ = new CustomTextfield(std::move(field), this);
  column->addWidget(field_);
  message_ = new MessageLabel(false, this);
  // Reserving lines fixes the label's height now, before any message arrives.
  message_->reserveLines(options.reservedMessageLines);
  column->addWidget(message_);
}

QString LabelledInput::text() const { return controller_->text(); }
void LabelledInput::setText(const QString& text) { controller_->setText(text); }
void LabelledInput::setMessage(const std::optional<QString>& message) {
  message_->setMessage(message);
}
const std::optional<QString>& LabelledInput::message() const { return message_->message(); }
QWidget* LabelledInput::editor() const { return field_->editor(); }

}  // namespace vexo
