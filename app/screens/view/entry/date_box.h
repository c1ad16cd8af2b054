#pragma once

#include <QAbstractButton>

namespace vexo {

// The date field of the patient and event forms: a rounded box 48 high showing
// the date text, or the placeholder in grey while the text is empty, framed in
// red while `error` is set. A click opens the date picker (clicked()).
class DateBox : public QAbstractButton {
  Q_OBJECT
 public:
  DateBox(QString placeholder, bool calendarIcon, QWidget* parent = nullptr);
  void setDateText(const QString& text);
  const QString& dateText() const { return dateText_; }
  // The text the box shows now.
  QString shownText() const { return dateText_.isEmpty() ? placeholder_ : dateText_; }
  void setError(bool error);
  bool hasError() const { return error_; }
  QSize sizeHint() const override { return {280, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString placeholder_;
  bool calendarIcon_;
  QString dateText_;
  bool error_ = false;
};

}  // namespace vexo
