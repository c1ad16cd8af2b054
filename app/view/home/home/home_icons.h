#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include "controls/app_icons.h"

class QPainter;

namespace vexo {

// The glyphs of the main view and the home pages, each on a 24 x 24 grid,
// drawn as lines (or filled where the name says so).
enum class HomeIcon {
  home,
  cloudSync,
  settings,
  logout,
  chevronLeft,
  chevronRight,
  folder,
  folderOpen,
  cloud,
  wifi,
  wifiOff,
  person,
  upload,
  filter,
  search,
  close,
  add,
  grid,
  medicalBag,
  photoLibrary,
  flask,
  table,
  checkCircleFilled,
  circle,
  moreVert,
  calendar,
  phone,
  arrowForward,
  arrowBack,
  offline,
};

namespace home_icons {
void paint(QPainter& painter, const QRectF& rect, HomeIcon icon, const QColor& color);
QIcon icon(HomeIcon icon, const QColor& color, int size = 24);
}  // namespace home_icons

// One glyph of a fixed size in one colour.
class HomeIconView : public GlyphView {
  Q_OBJECT
 public:
  HomeIconView(HomeIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(HomeIcon icon);
  HomeIcon homeIcon() const { return icon_; }

 protected:
  void paintGlyph(QPainter& painter, const QRectF& rect) const override;

 private:
  HomeIcon icon_;
};

}  // namespace vexo
