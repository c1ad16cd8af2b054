#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include "controls/app_icons.h"

class QPainter;

namespace vexo {

// The glyphs of the offline pages, the tasks panels and the drive dialogs,
// drawn as lines on a 24 x 24 grid.
enum class OfflineIcon {
  folder,
  folderOpen,
  folderDelete,
  file,
  pdf,
  image,
  video,
  audio,
  document,
  table,
  archive,
  check,
  checkCircle,
  doneAll,
  error,
  clock,
  sync,
  retry,
  close,
  upload,
  download,
  arrowUpward,
  arrowDownward,
  deleteBin,
  search,
  arrowBack,
  mic,
  clearAll,
  calendar,
};

namespace offline_icons {
void paint(QPainter& painter, const QRectF& rect, OfflineIcon icon, const QColor& color,
           qreal strokeWidth = 1.8);
QIcon icon(OfflineIcon icon, const QColor& color, int size = 24);
}  // namespace offline_icons

// One glyph of a fixed size in one colour.
class OfflineIconView : public GlyphView {
  Q_OBJECT
 public:
  OfflineIconView(OfflineIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(OfflineIcon icon);
  OfflineIcon glyph() const { return icon_; }

 protected:
  void paintGlyph(QPainter& painter, const QRectF& rect) const override;

 private:
  OfflineIcon icon_;
};

}  // namespace vexo
