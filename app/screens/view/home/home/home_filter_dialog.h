#pragma once

#include <functional>

#include "controls/home_widgets.h"
#include "view/home/home/filter_option_tile.h"
#include "view/home/home/home_records.h"

namespace vexo {

// "Filter by Type": five options; a tap sets the filter and closes the dialog.
class HomeFilterDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  HomeFilterDialog(home_records::KindFilter current,
                   std::function<void(home_records::KindFilter)> onPick, QWidget* parent = nullptr);
  QList<FilterOptionTile*> tiles() const { return tiles_; }

 private:
  QList<FilterOptionTile*> tiles_;
};

}  // namespace vexo
