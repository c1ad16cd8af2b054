/*
 * Draws the line glyphs named by OfflineIcon. shapes gives each glyph's SVG elements on a 24-unit
 * grid, and svg wraps them in a root element that carries the stroke colour, opacity and width.
 * paint renders that document with QSvgRenderer into a transparent pixmap sized in device pixels,
 * and keeps it in QPixmapCache under a key made from glyph, colour, stroke and size. icon hands
 * paint to glyphIcon for QIcon users, and OfflineIconView repaints its one glyph in its own colour
 * when setIcon changes it.
 */
#include "view/home/offline/offline_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace vexo {
namespace offline_icons {
namespace {

// Returns only the inner elements, in a 0 to 24 coordinate space. They carry no paint of their
// own: the root element from svg sets fill none, the stroke and the round caps and joins for all
// of them.
const char* shapes(OfflineIcon icon) {
  switch (icon) {
    case OfflineIcon::folder:
      return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)";
    case OfflineIcon::folderOpen:
      return R"(<path d="M3 17.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5"/><path d="M3 17.5l2.6-6.2A1.5 1.5 0 0 1 7 10.5h13.2a1 1 0 0 1 .9 1.4l-2.4 6.1a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 17.5z"/>)";
    case OfflineIcon::folderDelete:
      return R"(<path d="M12 19H4.5A1.5 1.5 0 0 1 3 17.5v-11A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v3"/><path d="M15 15h6"/><path d="M16 15l.5 5.5h3l.5-5.5"/><path d="M17 15v-1.2h2V15"/>)";
    case OfflineIcon::file:
      return R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/>)";
    case OfflineIcon::pdf:
      return R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M8 17v-4h1.3a1.2 1.2 0 0 1 0 2.4H8"/><path d="M12 13v4h.8a1.6 1.6 0 0 0 1.6-1.6v-.8a1.6 1.6 0 0 0-1.6-1.6z"/><path d="M16.5 13h-1.3v4"/><path d="M15.2 15h1.1"/>)";
    case OfflineIcon::image:
      return R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9" r="1.7"/><path d="M3.5 17.5l5-5 4 4 2.5-2.5 5.5 5"/>)";
    case OfflineIcon::video:
      return R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M10 12v5l4-2.5z"/>)";
    case OfflineIcon::audio:
      return R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M11 17.5v-6l3.5-1"/><circle cx="9.6" cy="17.5" r="1.4"/>)";
    case OfflineIcon::document:
      return R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M8.5 12h7"/><path d="M8.5 15h7"/><path d="M8.5 18h4.5"/>)";
    case OfflineIcon::table:
      return R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9.5h18"/><path d="M3 14.8h18"/><path d="M9 4v16"/><path d="M15 4v16"/>)";
    case OfflineIcon::archive:
      return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M14 9.5h2"/><path d="M14 12h2"/><path d="M14 14.5h2"/><path d="M14 17h2"/>)";
    case OfflineIcon::check:
      return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    case OfflineIcon::checkCircle:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7 5.3-5.7"/>)";
    case OfflineIcon::doneAll:
      return R"(<path d="M1.5 12.5l4.5 4.5 9-9.5"/><path d="M10.5 16l1.5 1.5 9-9.5"/>)";
    case OfflineIcon::error:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/>)";
    case OfflineIcon::clock:
      return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)";
    case OfflineIcon::sync:
      return R"(<path d="M19.5 9A8 8 0 0 0 5.3 7.2"/><path d="M4.5 3.8v3.7h3.7"/><path d="M4.5 15a8 8 0 0 0 14.2 1.8"/><path d="M19.5 20.2v-3.7h-3.7"/>)";
    case OfflineIcon::retry:
      return R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 3.5v4h-4"/>)";
    case OfflineIcon::close:
      return R"(<path d="M6 6l12 12"/><path d="M18 6L6 18"/>)";
    case OfflineIcon::upload:
      return R"(<path d="M12 15V4"/><path d="M7.5 8.5L12 4l4.5 4.5"/><path d="M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15"/>)";
    case OfflineIcon::download:
      return R"(<path d="M12 4v11"/><path d="M7.5 10.5L12 15l4.5-4.5"/><path d="M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15"/>)";
    case OfflineIcon::arrowUpward:
      return R"(<path d="M12 20V4"/><path d="M5.5 10.5L12 4l6.5 6.5"/>)";
    case OfflineIcon::arrowDownward:
      return R"(<path d="M12 4v16"/><path d="M5.5 13.5L12 20l6.5-6.5"/>)";
    case OfflineIcon::deleteBin:
      return R"(<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5.5"/><path d="M14 11v5.5"/>)";
    case OfflineIcon::search:
      return R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L20.5 20.5"/>)";
    case OfflineIcon::arrowBack:
      return R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)";
    case OfflineIcon::mic:
      return R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0"/><path d="M12 17.5V21"/>)";
    case OfflineIcon::clearAll:
      return R"(<path d="M6 7h14"/><path d="M4 12h14"/><path d="M2 17h14"/>)";
    case OfflineIcon::calendar:
      return R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2"/><path d="M3.5 10h17"/><path d="M8 3v4"/><path d="M16 3v4"/>)";
  }
  // Reached only for a value outside the cases above. The empty string gives an svg with no
  // shapes, so nothing visible is drawn.
  return "";
}

// QColor::name gives #rrggbb without alpha, so the alpha goes into stroke-opacity. For example
// QColor(255, 0, 0, 128) becomes stroke "#ff0000" with stroke-opacity about 0.502. The stroke
// width is in grid units, so the default 1.8 becomes 3.6 pixels when the 24-unit grid is rendered
// at 48 pixels.
QByteArray svg(OfflineIcon icon, const QColor& color, qreal strokeWidth) {
  return QByteArray(
             R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke=")") +
         color.name().toLatin1() + R"(" stroke-opacity=")" + QByteArray::number(color.alphaF()) +
         R"(" stroke-width=")" + QByteArray::number(strokeWidth) +
         R"(" stroke-linecap="round" stroke-linejoin="round">)" + shapes(icon) + "</svg>";
}

}  // namespace

void paint(QPainter& painter, const QRectF& rect, OfflineIcon icon, const QColor& color,
           qreal strokeWidth) {
  // Rendered once per glyph, colour and size; cards draw many of them.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The size is in device pixels, for example a 24 x 24 rect at ratio 2 gives 48 x 48, and a 20 x
  // 20 rect at ratio 1.5 gives 30 x 30.
  const QSize pixels = (rect.size() * ratio).toSize();
  // A width or height that rounds to zero draws nothing and caches nothing.
  if (pixels.isEmpty()) return;
  // The key uses the pixel size rather than the rect, so one glyph shown on screens of different
  // ratios is cached separately. rgba includes alpha, so translucent variants of a colour do not
  // share an entry.
  const QString key = QStringLiteral("offline-icon-%1-%2-%3-%4x%5")
                          .arg(int(icon))
                          .arg(color.rgba())
                          .arg(strokeWidth)
                          .arg(pixels.width())
                          .arg(pixels.height());
  QPixmap pixmap;
  // On a miss, either first use or after the cache dropped the entry, the glyph is rendered again
  // and reinserted.
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = QPixmap(pixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(svg(icon, color, strokeWidth));
    // Rendering into the full pixel rect scales the 24-unit viewBox to fill it.
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // The painter is ended before the pixmap is stored, so the cached copy is complete.
    p.end();
    QPixmapCache::insert(key, pixmap);
  }
  // The ratio is set on this local pixmap each time. A 48-pixel pixmap at ratio 2 then covers 24
  // logical units from the rect's top-left without being scaled again.
  pixmap.setDevicePixelRatio(ratio);
  painter.drawPixmap(rect.topLeft(), pixmap);
}

QIcon icon(OfflineIcon glyph, const QColor& color, int size) {
  // paint is called without a stroke width, so icons use the header's default of 1.8.
  return glyphIcon(size, [&](QPainter& p, const QRectF& rect) { paint(p, rect, glyph, color); });
}

}  // namespace offline_icons

OfflineIconView::OfflineIconView(OfflineIcon icon, int size, const QColor& color, QWidget* parent)
    : GlyphView(size, color, parent), icon_(icon) {}

void OfflineIconView::setIcon(OfflineIcon icon) {
  // Setting the same glyph again skips the repaint.
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void OfflineIconView::paintGlyph(QPainter& painter, const QRectF& rect) const {
  // Draws in the colour held by the view's color(), using the default stroke.
  offline_icons::paint(painter, rect, icon_, color());
}

}  // namespace vexo
