#pragma once

#include <QAbstractButton>

#include "controls/home_widgets.h"
#include "view/home/home/home_records.h"

namespace vexo {

// One choice of the filter dialog: the kind's icon on its tint, the label,
// and a filled check mark when chosen (else an empty circle).
class FilterOptionTile : public QAbstractButton {
  Q_OBJECT
 public:
  FilterOptionTile(const home_records::KindOption& option, bool selected,
                   QWidget* parent = nullptr);
  bool isSelectedOption() const { return selected_; }
  const home_records::KindOption& option() const { return option_; }
  QSize sizeHint() const override { return {352, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  home_records::KindOption option_;
  bool selected_;
  bool hovered_ = false;
};

}  // namespace vexo
