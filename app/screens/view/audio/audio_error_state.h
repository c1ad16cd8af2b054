#pragma once

#include <QWidget>

class QLabel;

namespace vexo {

// What the recorder shows instead of itself when recording cannot go on: a
// struck-through microphone, "Recording Error" and the reason, centred.
class AudioErrorState : public QWidget {
  Q_OBJECT
 public:
  explicit AudioErrorState(QWidget* parent = nullptr);
  void setMessage(const QString& text);
  QString message() const;

 private:
  QLabel* message_;
};

}  // namespace vexo
