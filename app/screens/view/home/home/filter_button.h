#pragma once

#include "controls/kit_button.h"

namespace vexo {

// The 44 x 44 filter button; a dot marks its upper right corner while a kind
// filter is set.
class FilterButton : public KitButton {
  Q_OBJECT
 public:
  explicit FilterButton(QWidget* parent = nullptr);
  void setMarked(bool marked);
  bool isMarked() const { return marked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool marked_ = false;
};

}  // namespace vexo
