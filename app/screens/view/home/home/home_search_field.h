#pragma once

#include <QWidget>

#include "view/home/home/home_records.h"

class QLineEdit;
class QToolButton;

namespace vexo {

// The search field: 44 high, a search icon at its start and, while it holds
// text, a clear icon at its end.
class HomeSearchField : public QWidget {
  Q_OBJECT
 public:
  explicit HomeSearchField(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return edit_; }
  // None until the field first holds text.
  QToolButton* clearButton() const { return clear_; }
  void setHint(const QString& hint);

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeClearButton();
  void placeClearButton();

  QLineEdit* edit_;
  QToolButton* clear_ = nullptr;
};

}  // namespace vexo
