/*
 * Keeps the picker's inputs: the item source, the current choice and the two callbacks, all moved
 * in at construction. Setting a choice stores it and repaints, and choosing the create row calls
 * the create callback when one was given. The widget reports itself closed, with no panel and no
 * shown rows, and asks for 280 by 56.
 */
#include "controls/custom_drop_down_with_search.h"

#include <QLineEdit>
#include <QStringList>

// Stub: the picker lands with the diseases screens.
namespace vexo {

class CustomDropDownWithSearch::Panel : public QWidget {};

CustomDropDownWithSearch::CustomDropDownWithSearch(Items items, std::optional<Disease> selected,
                                                   std::function<void(const Disease&)> onChanged,
                                                   std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      selected_(std::move(selected)),
      onChanged_(std::move(onChanged)),
      onCreate_(std::move(onCreate)) {}
CustomDropDownWithSearch::~CustomDropDownWithSearch() = default;
// Stores a copy and calls update() so the next paint shows it; onChanged_ is not called here,
// because the caller made the change itself.
void CustomDropDownWithSearch::setSelected(const std::optional<Disease>& selected) {
  selected_ = selected;
  update();
}
bool CustomDropDownWithSearch::isOpen() const { return false; }
QWidget* CustomDropDownWithSearch::panel() const { return nullptr; }
QLineEdit* CustomDropDownWithSearch::searchInput() const { return search_; }
QStringList CustomDropDownWithSearch::visibleRowTitles() const { return {}; }
void CustomDropDownWithSearch::toggle() {}
void CustomDropDownWithSearch::chooseShownRow(int) {}
void CustomDropDownWithSearch::chooseCreate() {
  // An empty std::function is skipped, since calling one throws std::bad_function_call.
  if (onCreate_) onCreate_();
}
void CustomDropDownWithSearch::closePanel() {}
QSize CustomDropDownWithSearch::sizeHint() const { return {280, 56}; }
void CustomDropDownWithSearch::paintEvent(QPaintEvent*) {}
void CustomDropDownWithSearch::mousePressEvent(QMouseEvent*) {}
void CustomDropDownWithSearch::_createOverlay() {}
void CustomDropDownWithSearch::applyFilter() {}

}  // namespace vexo
