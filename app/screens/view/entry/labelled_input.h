#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "controls/custom_textfield.h"

class QLabel;

namespace vexo {

class MessageLabel;
class TextController;

// One input of a record form: an optional label above a CustomTextfield and
// the input's message in red under it (shown while set).
class LabelledInput : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;  // "" gives no label
    QString hint;
    int maxLines = 1;
    qreal height = 48;
    CustomTextfield::KeyboardType keyboardType = CustomTextfield::KeyboardType::text;
    // The user changed the text (not run for setText()).
    std::function<void(const QString&)> onChanged;
    // Lines of room the message always takes (0: none while no message).
    int reservedMessageLines = 0;
  };
  explicit LabelledInput(Options options, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setMessage(const std::optional<QString>& message);
  const std::optional<QString>& message() const;

  CustomTextfield* field() const { return field_; }
  // The editing widget (QLineEdit, or QPlainTextEdit for several lines).
  QWidget* editor() const;
  QLabel* label() const { return label_; }
  MessageLabel* messageLabel() const { return message_; }

 private:
  TextController* controller_;
  QLabel* label_ = nullptr;
  CustomTextfield* field_;
  MessageLabel* message_;
};

}  // namespace vexo
