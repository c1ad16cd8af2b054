#pragma once

#include <QLabel>
#include <optional>

namespace vexo {

// A form's message in red: shown while set, hidden (taking no room) while not.
class MessageLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MessageLabel(bool centred, QWidget* parent = nullptr);
  void setMessage(const std::optional<QString>& message);
  const std::optional<QString>& message() const { return message_; }

 private:
  std::optional<QString> message_;
};

}  // namespace vexo
