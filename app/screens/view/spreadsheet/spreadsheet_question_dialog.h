#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

namespace vexo {

// A question of the spreadsheet editor before it closes: a title, a text and
// two buttons, the answer "no" (left) and the answer "yes" (right, filled).
// Closing it by any other means (a click outside, Escape) answers no. The
// editor asks it when images are still uploading ("Upload in Progress") and
// when leaving would not save ("Leave without saving?"). Ask it with ask():
// the answer is true only for the "yes" button.
class SpreadsheetQuestionDialog : public QWidget {
  Q_OBJECT
 public:
  struct Question {
    QString objectName;
    QString title;
    QString text;
    QString noLabel;
    QString yesLabel;
    QColor yesColor;
  };

  explicit SpreadsheetQuestionDialog(const Question& question, QWidget* parent = nullptr);

  QPushButton* noButton() const { return no_; }
  QPushButton* yesButton() const { return yes_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* no_ = nullptr;
  QPushButton* yes_ = nullptr;
};

}  // namespace vexo
