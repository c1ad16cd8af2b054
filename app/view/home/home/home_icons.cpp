/*
 * Draws the home glyphs by wrapping each glyph's markup in a small SVG document with the requested
 * colour, rendering it with QSvgRenderer into an image sized in device pixels, and caching that
 * image by glyph, colour and pixel size. paint is the path every other drawer here uses: icon
 * wraps it into a QIcon through glyphIcon, and HomeIconView calls it with its current glyph and
 * colour. Each glyph is either a stroked outline or a filled shape, as its table entry says.
 */
#include "view/home/home/home_icons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vexo {
namespace home_icons {
namespace {

// Line glyphs (stroke only) and filled glyphs.
struct Glyph {
  // SVG element markup placed unchanged inside the root element, in the 24 x 24 viewBox
  // coordinates.
  const char* shapes;
  // True fills the shapes with the colour and draws no stroke; false draws 2-unit round-capped
  // lines and no fill.
  bool filled;
};

// Every case returns, so the fallback after the switch is reached only for a value outside the
// enumerators.
Glyph glyph(HomeIcon icon) {
  switch (icon) {
    case HomeIcon::home:
      return {R"(<path d="M3.5 10.5L12 4l8.5 6.5"/><path d="M5.5 9v10.5h4.5v-6h4v6h4.5V9"/>)",
              false};
    case HomeIcon::cloudSync:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 8"/><path d="M9.5 14.5a2.8 2.8 0 0 1 5-1.2"/><path d="M14.5 11.8v1.7h-1.7"/><path d="M14.5 16.5a2.8 2.8 0 0 1-5 1.2"/><path d="M9.5 19.2v-1.7h1.7"/>)",
          false};
    case HomeIcon::settings:
      return {
          R"(<circle cx="12" cy="12" r="3"/><path d="M12 2.8l1.6 2.4 2.8-.7.7 2.8 2.4 1.6-1.2 2.6 1.2 2.6-2.4 1.6-.7 2.8-2.8-.7L12 21.2l-1.6-2.4-2.8.7-.7-2.8-2.4-1.6 1.2-2.6-1.2-2.6 2.4-1.6.7-2.8 2.8.7z"/>)",
          false};
    case HomeIcon::logout:
      return {
          R"(<path d="M14 4.5H6a1.5 1.5 0 0 0-1.5 1.5v12A1.5 1.5 0 0 0 6 19.5h8"/><path d="M10 12h10.5"/><path d="M16.5 8l4 4-4 4"/>)",
          false};
    case HomeIcon::chevronLeft:
      return {R"(<path d="M14.5 6l-6 6 6 6"/>)", false};
    case HomeIcon::chevronRight:
      return {R"(<path d="M9.5 6l6 6-6 6"/>)", false};
    case HomeIcon::folder:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)",
          false};
    case HomeIcon::folderOpen:
      return {
          R"(<path d="M3 17.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5"/><path d="M3 17.5l2.6-6.2A1.5 1.5 0 0 1 7 10.5h13.2a1 1 0 0 1 .9 1.4l-2.6 6.2a1.5 1.5 0 0 1-1.4.9H4.5A1.5 1.5 0 0 1 3 17.5z"/>)",
          false};
    case HomeIcon::cloud:
      return {R"(<path d="M7 19a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5z"/>)",
              false};
    case HomeIcon::wifi:
      return {
          R"(<path d="M2.5 9a14 14 0 0 1 19 0"/><path d="M5.5 12.5a9.5 9.5 0 0 1 13 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 19.5h.01"/>)",
          false};
    case HomeIcon::wifiOff:
      return {
          R"(<path d="M2.5 9a14 14 0 0 1 5-3"/><path d="M11 4.6a14 14 0 0 1 10.5 4.4"/><path d="M5.5 12.5a9.5 9.5 0 0 1 4-2.3"/><path d="M15 10.4a9.5 9.5 0 0 1 3.5 2.1"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 19.5h.01"/><path d="M3.5 3.5l17 17"/>)",
          false};
    case HomeIcon::person:
      return {R"(<circle cx="12" cy="8" r="4"/><path d="M4 20c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"/>)",
              false};
    case HomeIcon::upload:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 9"/><path d="M12 20v-8"/><path d="M9 14.5l3-3 3 3"/>)",
          false};
    case HomeIcon::filter:
      return {R"(<path d="M4 5h16l-6.2 7.4V19l-3.6-1.8v-4.8z"/>)", false};
    case HomeIcon::search:
      return {R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>)", false};
    case HomeIcon::close:
      return {R"(<path d="M6.5 6.5l11 11"/><path d="M17.5 6.5l-11 11"/>)", false};
    case HomeIcon::add:
      return {R"(<path d="M12 5v14"/><path d="M5 12h14"/>)", false};
    case HomeIcon::grid:
      return {
          R"(<rect x="4" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.5"/>)",
          false};
    case HomeIcon::medicalBag:
      return {
          R"(<rect x="3" y="7" width="18" height="13" rx="2"/><path d="M8.5 7V5.5A1.5 1.5 0 0 1 10 4h4a1.5 1.5 0 0 1 1.5 1.5V7"/><path d="M12 10.5v6"/><path d="M9 13.5h6"/>)",
          false};
    case HomeIcon::photoLibrary:
      return {
          R"(<rect x="7" y="3" width="14" height="14" rx="2"/><path d="M3 7v12a2 2 0 0 0 2 2h12"/><path d="M7.5 15l3.5-4 2.5 3 2-2 4.5 5"/><circle cx="16.5" cy="7.5" r="1.3"/>)",
          false};
    case HomeIcon::flask:
      return {
          R"(<path d="M9.5 3.5h5"/><path d="M10.5 3.5v5.7L5 18.6A1.6 1.6 0 0 0 6.4 21h11.2a1.6 1.6 0 0 0 1.4-2.4l-5.5-9.4V3.5"/><path d="M7.5 15h9"/>)",
          false};
    case HomeIcon::table:
      return {
          R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 9.5h17"/><path d="M3.5 14.5h17"/><path d="M9.5 9.5v10"/>)",
          false};
    case HomeIcon::checkCircleFilled:
      return {
          R"(<path d="M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19zm-1.3 13.6l6.1-6.4-1.4-1.4-4.7 5-2.4-2.5-1.4 1.4z" fill-rule="evenodd"/>)",
          true};
    case HomeIcon::circle:
      return {R"(<circle cx="12" cy="12" r="9"/>)", false};
    case HomeIcon::moreVert:
      return {
          R"(<circle cx="12" cy="5.5" r="1.8"/><circle cx="12" cy="12" r="1.8"/><circle cx="12" cy="18.5" r="1.8"/>)",
          true};
    case HomeIcon::calendar:
      return {
          R"(<rect x="3.5" y="5" width="17" height="15" rx="2"/><path d="M3.5 10h17"/><path d="M8 3v4"/><path d="M16 3v4"/>)",
          false};
    case HomeIcon::phone:
      return {
          R"(<path d="M6.5 3.5h3l1.5 4.5-2 1.5a11 11 0 0 0 5.5 5.5l1.5-2 4.5 1.5v3a2 2 0 0 1-2 2A16.5 16.5 0 0 1 4.5 5.5a2 2 0 0 1 2-2z"/>)",
          false};
    case HomeIcon::arrowForward:
      return {R"(<path d="M5 12h14"/><path d="M13 6l6 6-6 6"/>)", false};
    case HomeIcon::arrowBack:
      return {R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)", false};
    case HomeIcon::offline:
      return {
          R"(<path d="M7 19a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 2.2-3.4"/><path d="M12 4.2A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1 2.6 7.1"/><path d="M3.5 3.5l17 17"/><path d="M17 19H9.5"/>)",
          false};
  }
  return {"", false};
}

QByteArray svgText(HomeIcon icon, const QColor& color) {
  const Glyph g = glyph(icon);
  // The colour name as #rrggbb carries no alpha, so alpha goes separately into the opacity
  // attribute and translucent colours still render translucent.
  const QByteArray name = color.name(QColor::HexRgb).toLatin1();
  // alphaF printed as text, e.g. an opaque colour gives "1" and half alpha gives "0.5".
  const QByteArray alpha = QByteArray::number(color.alphaF());
  QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" ";
  // Filled glyphs set fill and opacity and turn the stroke off; line glyphs do the reverse and add
  // width, caps and joins.
  if (g.filled)
    text += "fill=\"" + name + "\" fill-opacity=\"" + alpha + "\" stroke=\"none\">";
  else
    text += "fill=\"none\" stroke=\"" + name + "\" stroke-opacity=\"" + alpha +
            "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";
  // The glyph markup is appended verbatim between the opening and closing tags.
  text += g.shapes;
  text += "</svg>";
  return text;
}

// Glyphs are drawn once per glyph, colour and pixel size and kept as images:
// the grids draw the same few glyphs many times a frame.
QImage glyphImage(HomeIcon icon, const QColor& color, const QSize& pixels) {
  // One function-local hash shared by every caller; entries are added and never removed.
  static QHash<QString, QImage> cache;
  // The key joins glyph index, colour and pixel size, e.g. "13/#ff000000/40x40" for an opaque
  // black filter glyph at 40 x 40. HexArgb includes alpha, so colours differing only in alpha get
  // separate entries.
  const QString key = QStringLiteral("%1/%2/%3x%4")
                          .arg(int(icon))
                          .arg(color.name(QColor::HexArgb))
                          .arg(pixels.width())
                          .arg(pixels.height());
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  // The image starts fully transparent so only the glyph's pixels are covered when it is drawn.
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QSvgRenderer renderer(svgText(icon, color));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The 24 x 24 viewBox is stretched over the whole image, so a 20-pixel rect at ratio 2 renders
    // into 40 x 40.
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
  }
  cache.insert(key, image);
  return image;
}

}  // namespace

void paint(QPainter& painter, const QRectF& rect, HomeIcon icon, const QColor& color) {
  // The device's pixel ratio sets the image resolution; a painter without a device uses 1.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounded to whole pixels and at least 1 each way; a 20 x 20 rect at ratio 1.5 gives 30 x 30.
  const QSize pixels(qMax(1, qRound(rect.width() * ratio)), qMax(1, qRound(rect.height() * ratio)));
  const QImage image = glyphImage(icon, color, pixels);
  // drawImage maps the device-pixel image back onto the logical rect, so the glyph stays sharp on
  // high-density screens.
  painter.drawImage(rect, image);
}

QIcon icon(HomeIcon glyph, const QColor& color, int size) {
  // The QIcon's pixels are painted through the same cached path as direct painting.
  return glyphIcon(size, [&](QPainter& p, const QRectF& rect) { paint(p, rect, glyph, color); });
}

}  // namespace home_icons

HomeIconView::HomeIconView(HomeIcon icon, int size, const QColor& color, QWidget* parent)
    : GlyphView(size, color, parent), icon_(icon) {}

void HomeIconView::setIcon(HomeIcon icon) {
  // An unchanged glyph skips the repaint.
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void HomeIconView::paintGlyph(QPainter& painter, const QRectF& rect) const {
  // The colour comes from GlyphView's color(), the one set at construction.
  home_icons::paint(painter, rect, icon_, color());
}

}  // namespace vexo
