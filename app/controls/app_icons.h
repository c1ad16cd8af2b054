#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>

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

// A QIcon of `size` logical pixels that `paint` draws at twice that resolution.
QIcon glyphIcon(int size, const std::function<void(QPainter&, const QRectF&)>& paint);

// A glyph of a fixed size in one colour; each glyph set says how it is drawn.
class GlyphView : public QWidget {
  Q_OBJECT
 public:
  GlyphView(int size, const QColor& color, QWidget* parent);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  virtual void paintGlyph(QPainter& painter, const QRectF& rect) const = 0;
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  QColor color_;
};

// A glyph of the shared controls.
class IconView : public GlyphView {
  Q_OBJECT
 public:
  IconView(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(AppIcon icon);
  AppIcon appIcon() const { return icon_; }

 protected:
  void paintGlyph(QPainter& painter, const QRectF& rect) const override;

 private:
  AppIcon icon_;
};

}  // namespace vexo
