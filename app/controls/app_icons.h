#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace vexo {

// The line glyphs the screens draw, each on a 24 x 24 grid.
enum class AppIcon {
  folder,
  folderSpecial,
  email,
  lock,
  lockReset,
  visibility,
  visibilityOff,
  error,
  checkCircle,
  check,
  arrowBack,
  person,
  markEmailRead,
  info,
  devices,
  cloudSync,
  sync,
  security,
  offlineBolt,
  shield,
  timer,
  supportAgent,
  close,
  deleteOutline,
  upload,
};

namespace app_icons {
// The glyph as SVG text in `color`.
QByteArray svg(AppIcon icon, const QColor& color);
// The glyph drawn into `rect` of `painter`.
void paint(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color);
QIcon icon(AppIcon icon, const QColor& color);
}  // namespace app_icons

// A glyph of a fixed size in one colour.
class IconView : public QWidget {
  Q_OBJECT
 public:
  IconView(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(AppIcon icon);
  void setColor(const QColor& color);
  AppIcon appIcon() const { return icon_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIcon icon_;
  int size_;
  QColor color_;
};

}  // namespace vexo
