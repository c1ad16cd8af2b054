#pragma once

#include <functional>

#include "controls/home_widgets.h"
#include "view/home/home/create_option_tile.h"

namespace vexo {

// "Create New": four kinds in two rows and "Cancel". A tap on a kind first
// closes the dialog, then runs `onPick`.
class CreateNewDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  CreateNewDialog(std::function<void(UseCaseType)> onPick, QWidget* parent = nullptr);
  QList<CreateOptionTile*> tiles() const { return tiles_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QList<CreateOptionTile*> tiles_;
  QPushButton* cancel_;
};

}  // namespace vexo
