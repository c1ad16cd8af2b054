#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace vexo {

// The top of the short record forms: a light grey bar 46 high with the
// form's title at the left and a close icon at the right.
class EntryHeaderBar : public QWidget {
  Q_OBJECT
 public:
  explicit EntryHeaderBar(const QString& title, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QToolButton* closeButton() const { return close_; }

 signals:
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QToolButton* close_;
};

}  // namespace vexo
