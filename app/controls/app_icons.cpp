/*
 * Draws the app's line icons from SVG markup. shapes() holds each icon's inner elements, and svg()
 * wraps them in a 24×24 root that sets the stroke colour, opacity and width for all of them.
 * paint() renders that markup into any rectangle, and icon() uses it to build a QIcon at several
 * pixel sizes. glyphIcon renders a caller's painting function at twice the size for high-density
 * screens. GlyphView is a fixed-size widget that ignores the mouse and hands its painting to
 * paintGlyph, and IconView implements paintGlyph with app_icons::paint.
 */
#include "controls/app_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vexo {
namespace app_icons {
namespace {

// The returned markup holds only the shapes; the colour, width and caps come from the root element
// built in svg().
const char* shapes(AppIcon icon) {
  switch (icon) {
    case AppIcon::folder:
      return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)";
    case AppIcon::folderSpecial:
      return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M12 10.2l1 2 2.2.3-1.6 1.5.4 2.2-2-1.1-2 1.1.4-2.2-1.6-1.5 2.2-.3z"/>)";
    case AppIcon::email:
      return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)";
    case AppIcon::lock:
      return R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7.5a4 4 0 0 1 8 0V11"/><path d="M12 15v2"/>)";
    case AppIcon::lockReset:
      return R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M4.5 3.5v4h4"/><rect x="9" y="11" width="6" height="5" rx="1"/><path d="M10.5 11V9.8a1.5 1.5 0 0 1 3 0V11"/>)";
    case AppIcon::visibility:
      return R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)";
    case AppIcon::visibilityOff:
      return R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M3.5 3.5l17 17"/>)";
    case AppIcon::error:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/>)";
    case AppIcon::checkCircle:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7 5.3-5.7"/>)";
    case AppIcon::check:
      return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    case AppIcon::arrowBack:
      return R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)";
    case AppIcon::person:
      return R"(<circle cx="12" cy="8" r="4"/><path d="M4 20c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"/>)";
    case AppIcon::markEmailRead:
      return R"(<path d="M21 11V7a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h7"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/><path d="M15 18l2 2 4-4"/>)";
    case AppIcon::info:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><path d="M12 7.5h.01"/>)";
    case AppIcon::devices:
      return R"(<rect x="2" y="4" width="14" height="10" rx="1.5"/><path d="M5.5 18h7"/><path d="M9 14v4"/><rect x="17.5" y="9" width="4.5" height="11" rx="1"/>)";
    case AppIcon::cloudSync:
      return R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 8"/><path d="M9.5 14.5a2.8 2.8 0 0 1 5-1.2"/><path d="M14.5 11.8v1.7h-1.7"/><path d="M14.5 16.5a2.8 2.8 0 0 1-5 1.2"/><path d="M9.5 19.2v-1.7h1.7"/>)";
    case AppIcon::sync:
      return R"(<path d="M19.5 9A8 8 0 0 0 5.3 7.2"/><path d="M4.5 3.8v3.7h3.7"/><path d="M4.5 15a8 8 0 0 0 14.2 1.8"/><path d="M19.5 20.2v-3.7h-3.7"/>)";
    case AppIcon::security:
      return R"(<path d="M12 3l7 3v5c0 4.5-3 8.5-7 10-4-1.5-7-5.5-7-10V6z"/><path d="M9 12l2 2 4-4"/>)";
    case AppIcon::offlineBolt:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M13 6.5L8.5 13H12l-1 4.5 4.5-6.5H12z"/>)";
    case AppIcon::shield:
      return R"(<path d="M12 3l7 3v5c0 4.5-3 8.5-7 10-4-1.5-7-5.5-7-10V6z"/><path d="M12 7.5v9"/>)";
    case AppIcon::timer:
      return R"(<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2.5 2"/><path d="M9.5 2.5h5"/>)";
    case AppIcon::supportAgent:
      return R"(<path d="M4 13v-1a8 8 0 0 1 16 0v1"/><rect x="3" y="13" width="4" height="6" rx="1.5"/><rect x="17" y="13" width="4" height="6" rx="1.5"/><path d="M19 19a3 3 0 0 1-3 2h-3"/>)";
    case AppIcon::close:
      return R"(<path d="M6 6l12 12"/><path d="M18 6L6 18"/>)";
    case AppIcon::deleteOutline:
      return R"(<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5.5"/><path d="M14 11v5.5"/>)";
    case AppIcon::upload:
      return R"(<path d="M12 16V4"/><path d="M7 9l5-5 5 5"/><path d="M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3"/>)";
  }
  // An enum value with no case gives empty markup, so the icon draws nothing.
  return "";
}

}  // namespace

QByteArray svg(AppIcon icon, const QColor& color) {
  QByteArray text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"COLOR\" stroke-opacity=\"ALPHA\" stroke-width=\"2\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\">";
  // HexRgb drops the alpha, so it is carried separately in stroke-opacity.
  text.replace("COLOR", color.name(QColor::HexRgb).toLatin1());
  // For example, alpha 128 gives alphaF 128/255, written as "0.501961".
  text.replace("ALPHA", QByteArray::number(color.alphaF()));
  text += shapes(icon);
  text += "</svg>";
  return text;
}

void paint(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color) {
  // The markup is built and parsed again on every paint.
  QSvgRenderer renderer(svg(icon, color));
  renderer.render(&painter, rect);
}

QIcon icon(AppIcon glyph, const QColor& color) {
  QIcon result;
  // Several sizes are added so QIcon can choose the one nearest to the size it is asked for.
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    // A new QPixmap is not cleared, so it is filled transparent before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size, size), glyph, color);
    // Painting is ended before the pixmap is copied into the icon.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace app_icons

QIcon glyphIcon(int size, const std::function<void(QPainter&, const QRectF&)>& paint) {
  // The pixmap is drawn at twice the size and tagged with a device pixel ratio of 2, so size 16
  // gives a 32×32 pixmap shown at 16 logical pixels.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size * 2, size * 2));
  }
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

GlyphView::GlyphView(int size, const QColor& color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color) {
  setFixedSize(size, size);
  // Clicks pass through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setColor(const QColor& color) {
  // An equal colour does not trigger a repaint.
  if (color == color_) return;
  color_ = color;
  update();
}

void GlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The subclass's paintGlyph does the drawing, filling the whole widget.
  paintGlyph(painter, QRectF(rect()));
}

IconView::IconView(AppIcon icon, int size, const QColor& color, QWidget* parent)
    : GlyphView(size, color, parent), icon_(icon) {}

void IconView::setIcon(AppIcon icon) {
  // Unlike setColor, this repaints even when the icon is unchanged.
  icon_ = icon;
  update();
}

void IconView::paintGlyph(QPainter& painter, const QRectF& rect) const {
  app_icons::paint(painter, rect, icon_, color());
}

}  // namespace vexo
