#pragma once

#include <QLabel>
#include <optional>

namespace vexo {

// A form's message in red: shown while set, hidden (taking no room) while not.
// With lines reserved it always takes the room of that many lines, empty while
// no message is set, so that the form around it never moves as messages come
// and go.
class MessageLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MessageLabel(bool centred, QWidget* parent = nullptr);
  void setMessage(const std::optional<QString>& message);
  const std::optional<QString>& message() const { return message_; }
  void reserveLines(int lines);

 private:
  std::optional<QString> message_;
  int reservedLines_ = 0;
};

}  // namespace vexo
