/*
 * Holds a title and a tap callback; a press followed by a release on the header calls the
 * callback.
 */
#include "controls/table_header.h"

// Stub: the cell lands with the diseases screens.
namespace vexo {

TableHeader::TableHeader(QString title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), onTap_(std::move(onTap)) {}
QSize TableHeader::sizeHint() const { return {160, 40}; }
void TableHeader::paintEvent(QPaintEvent*) {}
void TableHeader::mousePressEvent(QMouseEvent*) { pressed_ = true; }
void TableHeader::mouseReleaseEvent(QMouseEvent*) {
  // pressed_ is cleared after every release, so a release with no press before it does not fire.
  if (pressed_ && onTap_) onTap_();
  pressed_ = false;
}

}  // namespace vexo
