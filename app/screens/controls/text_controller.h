#pragma once

#include <QObject>

namespace vexo {

// Holds the text of an input; made and released by the form that owns the
// input, so it may outlive the control.
class TextController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const QString& text() const { return text_; }
  void setText(const QString& text);
  void clear() { setText({}); }

 signals:
  void textChanged(const QString& text);

 private:
  QString text_;
};

}  // namespace vexo
