#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace vexo {

// The 44 x 44 filter button; a dot marks its upper right corner while a kind
// filter is set.
class FilterButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FilterButton(QWidget* parent = nullptr);
  void setMarked(bool marked);
  bool isMarked() const { return marked_; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool marked_ = false;
  bool hovered_ = false;
};

}  // namespace vexo
