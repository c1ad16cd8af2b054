/*
 * Turns each Icon into SVG markup on a 24 by 24 view box and draws it with QSvgRenderer in one of
 * four ways chosen by the glyph's Stroke. glyph() maps an icon to its shapes and stroke kind.
 * svg() wraps those shapes in an svg element carrying colour, opacity and width. paint() either
 * renders that vector straight into a painter or draws a pixmap rendered once and kept in
 * QPixmapCache. icon() builds QIcons through renderIcon() and keeps them in a bounded,
 * application-wide hash. IconView is a fixed-size widget that repaints its single glyph through
 * paint().
 */
#include "controls/look/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace vexo {
namespace icons {
namespace {

// How a glyph is stroked and drawn (see the Icon enum).
enum class Stroke {
  line,    // 2 px lines, rendered straight into the painter
  grid,    // 2 px lines, rendered once and scaled into the rectangle
  filled,  // filled shapes, rendered once and scaled into the rectangle
  thin,    // 1.8 px lines, rendered once and drawn unscaled at the top left
};

// shapes points at a string literal with static storage, so a Glyph can be returned by value and
// its text used after glyph() returns.
struct Glyph {
  const char* shapes;
  Stroke stroke;
};

// Each case returns the SVG child elements for one icon, written in 24-unit view-box coordinates,
// together with how they are drawn. Several icons share identical markup and differ only in their
// Stroke.
Glyph glyph(Icon icon) {
  switch (icon) {
    case Icon::folder:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::line};
    case Icon::folderSpecial:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M12 10.2l1 2 2.2.3-1.6 1.5.4 2.2-2-1.1-2 1.1.4-2.2-1.6-1.5 2.2-.3z"/>)",
          Stroke::line};
    case Icon::email:
      return {
          R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)",
          Stroke::line};
    case Icon::lock:
      return {
          R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7.5a4 4 0 0 1 8 0V11"/><path d="M12 15v2"/>)",
          Stroke::line};
    case Icon::lockReset:
      return {
          R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M4.5 3.5v4h4"/><rect x="9" y="11" width="6" height="5" rx="1"/><path d="M10.5 11V9.8a1.5 1.5 0 0 1 3 0V11"/>)",
          Stroke::line};
    case Icon::visibility:
      return {
          R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)",
          Stroke::line};
    case Icon::visibilityOff:
      return {
          R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M3.5 3.5l17 17"/>)",
          Stroke::line};
    case Icon::error:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/>)",
              Stroke::line};
    case Icon::checkCircle:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7 5.3-5.7"/>)",
              Stroke::line};
    case Icon::check:
      return {R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)", Stroke::line};
    case Icon::arrowBack:
      return {R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)", Stroke::line};
    case Icon::person:
      return {R"(<circle cx="12" cy="8" r="4"/><path d="M4 20c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"/>)",
              Stroke::line};
    case Icon::markEmailRead:
      return {
          R"(<path d="M21 11V7a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h7"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/><path d="M15 18l2 2 4-4"/>)",
          Stroke::line};
    case Icon::info:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><path d="M12 7.5h.01"/>)",
              Stroke::line};
    case Icon::devices:
      return {
          R"(<rect x="2" y="4" width="14" height="10" rx="1.5"/><path d="M5.5 18h7"/><path d="M9 14v4"/><rect x="17.5" y="9" width="4.5" height="11" rx="1"/>)",
          Stroke::line};
    case Icon::cloudSync:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 8"/><path d="M9.5 14.5a2.8 2.8 0 0 1 5-1.2"/><path d="M14.5 11.8v1.7h-1.7"/><path d="M14.5 16.5a2.8 2.8 0 0 1-5 1.2"/><path d="M9.5 19.2v-1.7h1.7"/>)",
          Stroke::line};
    case Icon::sync:
      return {
          R"(<path d="M19.5 9A8 8 0 0 0 5.3 7.2"/><path d="M4.5 3.8v3.7h3.7"/><path d="M4.5 15a8 8 0 0 0 14.2 1.8"/><path d="M19.5 20.2v-3.7h-3.7"/>)",
          Stroke::line};
    case Icon::security:
      return {
          R"(<path d="M12 3l7 3v5c0 4.5-3 8.5-7 10-4-1.5-7-5.5-7-10V6z"/><path d="M9 12l2 2 4-4"/>)",
          Stroke::line};
    case Icon::offlineBolt:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M13 6.5L8.5 13H12l-1 4.5 4.5-6.5H12z"/>)",
              Stroke::line};
    case Icon::shield:
      return {
          R"(<path d="M12 3l7 3v5c0 4.5-3 8.5-7 10-4-1.5-7-5.5-7-10V6z"/><path d="M12 7.5v9"/>)",
          Stroke::line};
    case Icon::timer:
      return {R"(<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2.5 2"/><path d="M9.5 2.5h5"/>)",
              Stroke::line};
    case Icon::supportAgent:
      return {
          R"(<path d="M4 13v-1a8 8 0 0 1 16 0v1"/><rect x="3" y="13" width="4" height="6" rx="1.5"/><rect x="17" y="13" width="4" height="6" rx="1.5"/><path d="M19 19a3 3 0 0 1-3 2h-3"/>)",
          Stroke::line};
    case Icon::close:
      return {R"(<path d="M6 6l12 12"/><path d="M18 6L6 18"/>)", Stroke::line};
    case Icon::deleteOutline:
      return {
          R"(<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5.5"/><path d="M14 11v5.5"/>)",
          Stroke::line};
    case Icon::upload:
      return {
          R"(<path d="M12 16V4"/><path d="M7 9l5-5 5 5"/><path d="M4 16v3a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-3"/>)",
          Stroke::line};
    // The grid cases start here. paint() draws these from a cached pixmap scaled into the target
    // rectangle instead of rendering the vector each time.
    case Icon::home:
      return {R"(<path d="M3.5 10.5L12 4l8.5 6.5"/><path d="M5.5 9v10.5h4.5v-6h4v6h4.5V9"/>)",
              Stroke::grid};
    // Same markup as Icon::cloudSync; only the stroke kind differs, so this one goes through the
    // pixmap cache.
    case Icon::cloudSyncCached:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 8"/><path d="M9.5 14.5a2.8 2.8 0 0 1 5-1.2"/><path d="M14.5 11.8v1.7h-1.7"/><path d="M14.5 16.5a2.8 2.8 0 0 1-5 1.2"/><path d="M9.5 19.2v-1.7h1.7"/>)",
          Stroke::grid};
    case Icon::settings:
      return {
          R"(<circle cx="12" cy="12" r="3"/><path d="M12 2.8l1.6 2.4 2.8-.7.7 2.8 2.4 1.6-1.2 2.6 1.2 2.6-2.4 1.6-.7 2.8-2.8-.7L12 21.2l-1.6-2.4-2.8.7-.7-2.8-2.4-1.6 1.2-2.6-1.2-2.6 2.4-1.6.7-2.8 2.8.7z"/>)",
          Stroke::grid};
    case Icon::logout:
      return {
          R"(<path d="M14 4.5H6a1.5 1.5 0 0 0-1.5 1.5v12A1.5 1.5 0 0 0 6 19.5h8"/><path d="M10 12h10.5"/><path d="M16.5 8l4 4-4 4"/>)",
          Stroke::grid};
    case Icon::chevronLeft:
      return {R"(<path d="M14.5 6l-6 6 6 6"/>)", Stroke::grid};
    case Icon::chevronRight:
      return {R"(<path d="M9.5 6l6 6-6 6"/>)", Stroke::grid};
    // Same markup as Icon::folder, drawn as grid.
    case Icon::folderCached:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::grid};
    case Icon::folderOpen:
      return {
          R"(<path d="M3 17.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5"/><path d="M3 17.5l2.6-6.2A1.5 1.5 0 0 1 7 10.5h13.2a1 1 0 0 1 .9 1.4l-2.6 6.2a1.5 1.5 0 0 1-1.4.9H4.5A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::grid};
    case Icon::cloud:
      return {R"(<path d="M7 19a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1-.5 9.5z"/>)",
              Stroke::grid};
    case Icon::wifi:
      return {
          R"(<path d="M2.5 9a14 14 0 0 1 19 0"/><path d="M5.5 12.5a9.5 9.5 0 0 1 13 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 19.5h.01"/>)",
          Stroke::grid};
    case Icon::wifiOff:
      return {
          R"(<path d="M2.5 9a14 14 0 0 1 5-3"/><path d="M11 4.6a14 14 0 0 1 10.5 4.4"/><path d="M5.5 12.5a9.5 9.5 0 0 1 4-2.3"/><path d="M15 10.4a9.5 9.5 0 0 1 3.5 2.1"/><path d="M8.5 16a5 5 0 0 1 7 0"/><path d="M12 19.5h.01"/><path d="M3.5 3.5l17 17"/>)",
          Stroke::grid};
    // Same markup as Icon::person, drawn as grid.
    case Icon::personCached:
      return {R"(<circle cx="12" cy="8" r="4"/><path d="M4 20c0-4 3.6-6.5 8-6.5s8 2.5 8 6.5"/>)",
              Stroke::grid};
    case Icon::cloudUpload:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 9"/><path d="M12 20v-8"/><path d="M9 14.5l3-3 3 3"/>)",
          Stroke::grid};
    case Icon::filter:
      return {R"(<path d="M4 5h16l-6.2 7.4V19l-3.6-1.8v-4.8z"/>)", Stroke::grid};
    case Icon::search:
      return {R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>)", Stroke::grid};
    case Icon::closeSmall:
      return {R"(<path d="M6.5 6.5l11 11"/><path d="M17.5 6.5l-11 11"/>)", Stroke::grid};
    case Icon::add:
      return {R"(<path d="M12 5v14"/><path d="M5 12h14"/>)", Stroke::grid};
    case Icon::grid:
      return {
          R"(<rect x="4" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.5"/>)",
          Stroke::grid};
    case Icon::medicalBag:
      return {
          R"(<rect x="3" y="7" width="18" height="13" rx="2"/><path d="M8.5 7V5.5A1.5 1.5 0 0 1 10 4h4a1.5 1.5 0 0 1 1.5 1.5V7"/><path d="M12 10.5v6"/><path d="M9 13.5h6"/>)",
          Stroke::grid};
    case Icon::photoLibrary:
      return {
          R"(<rect x="7" y="3" width="14" height="14" rx="2"/><path d="M3 7v12a2 2 0 0 0 2 2h12"/><path d="M7.5 15l3.5-4 2.5 3 2-2 4.5 5"/><circle cx="16.5" cy="7.5" r="1.3"/>)",
          Stroke::grid};
    case Icon::flask:
      return {
          R"(<path d="M9.5 3.5h5"/><path d="M10.5 3.5v5.7L5 18.6A1.6 1.6 0 0 0 6.4 21h11.2a1.6 1.6 0 0 0 1.4-2.4l-5.5-9.4V3.5"/><path d="M7.5 15h9"/>)",
          Stroke::grid};
    case Icon::table:
      return {
          R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 9.5h17"/><path d="M3.5 14.5h17"/><path d="M9.5 9.5v10"/>)",
          Stroke::grid};
    // The evenodd fill rule leaves any area covered twice unfilled, so the inner subpath shows as
    // a cutout in the filled shape.
    case Icon::checkCircleFilled:
      return {
          R"(<path d="M12 2.5a9.5 9.5 0 1 1 0 19 9.5 9.5 0 0 1 0-19zm-1.3 13.6l6.1-6.4-1.4-1.4-4.7 5-2.4-2.5-1.4 1.4z" fill-rule="evenodd"/>)",
          Stroke::filled};
    // Drawn as grid, this circle is stroked as an outline, not filled.
    case Icon::circle:
      return {R"(<circle cx="12" cy="12" r="9"/>)", Stroke::grid};
    case Icon::moreVert:
      return {
          R"(<circle cx="12" cy="5.5" r="1.8"/><circle cx="12" cy="12" r="1.8"/><circle cx="12" cy="18.5" r="1.8"/>)",
          Stroke::filled};
    case Icon::calendar:
      return {
          R"(<rect x="3.5" y="5" width="17" height="15" rx="2"/><path d="M3.5 10h17"/><path d="M8 3v4"/><path d="M16 3v4"/>)",
          Stroke::grid};
    case Icon::phone:
      return {
          R"(<path d="M6.5 3.5h3l1.5 4.5-2 1.5a11 11 0 0 0 5.5 5.5l1.5-2 4.5 1.5v3a2 2 0 0 1-2 2A16.5 16.5 0 0 1 4.5 5.5a2 2 0 0 1 2-2z"/>)",
          Stroke::grid};
    case Icon::arrowForward:
      return {R"(<path d="M5 12h14"/><path d="M13 6l6 6-6 6"/>)", Stroke::grid};
    // Same markup as Icon::arrowBack and Icon::arrowBackThin; the three differ only in stroke
    // kind.
    case Icon::arrowBackCached:
      return {R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)", Stroke::grid};
    case Icon::offline:
      return {
          R"(<path d="M7 19a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 2.2-3.4"/><path d="M12 4.2A6 6 0 0 1 18 9.5a4.5 4.5 0 0 1 2.6 7.1"/><path d="M3.5 3.5l17 17"/><path d="M17 19H9.5"/>)",
          Stroke::grid};
    case Icon::folderAdd:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M12 10.5v6"/><path d="M9 13.5h6"/>)",
          Stroke::grid};
    case Icon::edit:
      return {R"(<path d="M4 20h4L19 9a2.1 2.1 0 0 0-3-3L5 17z"/><path d="M14 8l3 3"/>)",
              Stroke::grid};
    case Icon::selectAll:
      return {
          R"(<rect x="7" y="7" width="14" height="14" rx="2"/><path d="M3 17V5a2 2 0 0 1 2-2h12"/><path d="M10.5 14l2.5 2.5 4.5-5"/>)",
          Stroke::grid};
    case Icon::deleteSweep:
      return {
          R"(<path d="M3 7h10"/><path d="M6.5 7V5h3v2"/><path d="M4.5 7l.8 12h7.4l.8-12"/><path d="M16 9h5"/><path d="M16 13h4"/><path d="M16 17h3"/>)",
          Stroke::grid};
    case Icon::deleteForever:
      return {
          R"(<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11.5l4 4"/><path d="M14 11.5l-4 4"/>)",
          Stroke::grid};
    case Icon::searchOff:
      return {R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/><path d="M4 4l16 16"/>)",
              Stroke::grid};
    case Icon::folderOff:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M3.5 3.5l17 17"/>)",
          Stroke::grid};
    case Icon::slides:
      return {
          R"(<rect x="3" y="4" width="18" height="12" rx="1.5"/><path d="M12 16v4"/><path d="M8 20h8"/><path d="M7.5 12.5l3-3 2.5 2 3.5-3.5"/>)",
          Stroke::thin};
    case Icon::expandMore:
      return {R"(<path d="M6 9.5l6 6 6-6"/>)", Stroke::grid};
    case Icon::expandLess:
      return {R"(<path d="M6 14.5l6-6 6 6"/>)", Stroke::grid};
    case Icon::addCircle:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M12 8v8"/><path d="M8 12h8"/>)",
              Stroke::grid};
    case Icon::medication:
      return {
          R"(<rect x="6" y="3" width="12" height="4" rx="1"/><path d="M7 7h10v12.5a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 7 19.5z"/><path d="M12 11v6"/><path d="M9 14h6"/>)",
          Stroke::grid};
    case Icon::healing:
      return {
          R"(<path d="M4.2 14.6l10.4-10.4a3 3 0 0 1 4.2 0l1 1a3 3 0 0 1 0 4.2L9.4 19.8a3 3 0 0 1-4.2 0l-1-1a3 3 0 0 1 0-4.2z"/><path d="M9.4 4.2L4.2 9.4"/><path d="M19.8 14.6l-5.2 5.2"/><path d="M11 12h.01"/><path d="M13 12h.01"/><path d="M12 11h.01"/><path d="M12 13h.01"/>)",
          Stroke::grid};
    case Icon::addPhoto:
      return {
          R"(<path d="M19 13v5.5a1.5 1.5 0 0 1-1.5 1.5h-12A1.5 1.5 0 0 1 4 18.5v-12A1.5 1.5 0 0 1 5.5 5H12"/><path d="M4.5 17l4-4 3.5 3.5 2-2 4.5 4.5"/><path d="M18 2.5v7"/><path d="M14.5 6h7"/>)",
          Stroke::grid};
    case Icon::brokenImage:
      return {
          R"(<path d="M4 15V5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5V11l-3 3-4-4-4 4-2-2-3 3"/><path d="M20 15v3.5a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5V18l3-3 2 2 4-4 4 4 3-3"/>)",
          Stroke::grid};
    case Icon::zoomIn:
      return {
          R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L20 20"/><path d="M10.5 7.5v6"/><path d="M7.5 10.5h6"/>)",
          Stroke::grid};
    // Same markup as Icon::image, but drawn as grid rather than thin.
    case Icon::imageCached:
      return {
          R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9" r="1.7"/><path d="M3.5 17.5l5-5 4 4 2.5-2.5 5.5 5"/>)",
          Stroke::grid};
    case Icon::contentCopy:
      return {
          R"(<rect x="8" y="8" width="12" height="13" rx="2"/><path d="M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2"/>)",
          Stroke::grid};
    case Icon::save:
      return {
          R"(<path d="M5 3h11l4 4v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 1-2z"/><path d="M8 3v5h7V3"/><rect x="7.5" y="13" width="9" height="6" rx="1"/>)",
          Stroke::grid};
    case Icon::bolt:
      return {R"(<path d="M13.5 2.5L5 13.5h6.5l-1 8 8.5-11H12.5z"/>)", Stroke::grid};
    case Icon::warning:
      return {
          R"(<path d="M10.3 4.2L2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"/><path d="M12 9.5v4.5"/><path d="M12 17.5h.01"/>)",
          Stroke::grid};
    case Icon::people:
      return {
          R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6"/><path d="M15 4.7a3.5 3.5 0 0 1 0 6.6"/><path d="M17.5 14.3c2.4.7 4 2.8 4 5.7"/>)",
          Stroke::grid};
    case Icon::category:
      return {
          R"(<path d="M12 2.5l5 8.5H7z"/><circle cx="17.5" cy="17" r="4"/><rect x="3" y="13" width="8" height="8" rx="1"/>)",
          Stroke::grid};
    case Icon::wifiTethering:
      return {
          R"(<circle cx="12" cy="12" r="1.6"/><path d="M8.5 15.5a5 5 0 0 1 0-7"/><path d="M15.5 8.5a5 5 0 0 1 0 7"/><path d="M5.6 18.4a9 9 0 0 1 0-12.8"/><path d="M18.4 5.6a9 9 0 0 1 0 12.8"/>)",
          Stroke::grid};
    case Icon::history:
      return {
          R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M4.5 3.5v4h4"/><path d="M12 8v4.5l3 2"/>)",
          Stroke::grid};
    case Icon::cloudDownload:
      return {
          R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4 4 0 0 1-.5 8"/><path d="M12 11v9"/><path d="M8.5 16.5L12 20l3.5-3.5"/>)",
          Stroke::grid};
    case Icon::folderCopy:
      return {
          R"(<path d="M3 8v10.5A1.5 1.5 0 0 0 4.5 20H17"/><path d="M6 5.5A1.5 1.5 0 0 1 7.5 4H11l2 2h6.5A1.5 1.5 0 0 1 21 7.5v8a1.5 1.5 0 0 1-1.5 1.5h-12A1.5 1.5 0 0 1 6 15.5z"/>)",
          Stroke::grid};
    case Icon::merge:
      return {
          R"(<path d="M7 3v5a5 5 0 0 0 5 5"/><path d="M17 3v5a5 5 0 0 1-5 5v8"/><path d="M9 18.5l3 3 3-3"/>)",
          Stroke::grid};
    case Icon::tune:
      return {
          R"(<path d="M4 6h9"/><path d="M17 6h3"/><circle cx="15" cy="6" r="2"/><path d="M4 12h3"/><path d="M11 12h9"/><circle cx="9" cy="12" r="2"/><path d="M4 18h11"/><path d="M19 18h1"/><circle cx="17" cy="18" r="2"/>)",
          Stroke::grid};
    case Icon::computer:
      return {
          R"(<rect x="3" y="4" width="18" height="12" rx="1.5"/><path d="M8 20h8"/><path d="M12 16v4"/>)",
          Stroke::grid};
    case Icon::smartphone:
      return {R"(<rect x="6.5" y="2.5" width="11" height="19" rx="2"/><path d="M11 18.5h2"/>)",
              Stroke::grid};
    // Same outline as Icon::folder. As filled, svg() paints the path solid in the colour with no
    // stroke.
    case Icon::folderFilled:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::filled};
    // Same outline again, stroked at 1.8 by default and drawn unscaled at the top left.
    case Icon::folderThin:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::thin};
    case Icon::folderOpenThin:
      return {
          R"(<path d="M3 17.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5"/><path d="M3 17.5l2.6-6.2A1.5 1.5 0 0 1 7 10.5h13.2a1 1 0 0 1 .9 1.4l-2.4 6.1a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 17.5z"/>)",
          Stroke::thin};
    case Icon::folderDelete:
      return {
          R"(<path d="M12 19H4.5A1.5 1.5 0 0 1 3 17.5v-11A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v3"/><path d="M15 15h6"/><path d="M16 15l.5 5.5h3l.5-5.5"/><path d="M17 15v-1.2h2V15"/>)",
          Stroke::thin};
    case Icon::file:
      return {
          R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/>)",
          Stroke::thin};
    case Icon::pdf:
      return {
          R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M8 17v-4h1.3a1.2 1.2 0 0 1 0 2.4H8"/><path d="M12 13v4h.8a1.6 1.6 0 0 0 1.6-1.6v-.8a1.6 1.6 0 0 0-1.6-1.6z"/><path d="M16.5 13h-1.3v4"/><path d="M15.2 15h1.1"/>)",
          Stroke::thin};
    case Icon::image:
      return {
          R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9" r="1.7"/><path d="M3.5 17.5l5-5 4 4 2.5-2.5 5.5 5"/>)",
          Stroke::thin};
    case Icon::video:
      return {
          R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M10 12v5l4-2.5z"/>)",
          Stroke::thin};
    case Icon::audio:
      return {
          R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M11 17.5v-6l3.5-1"/><circle cx="9.6" cy="17.5" r="1.4"/>)",
          Stroke::thin};
    case Icon::document:
      return {
          R"(<path d="M6.5 3h7.5l4.5 4.5v12A1.5 1.5 0 0 1 17 21H6.5A1.5 1.5 0 0 1 5 19.5v-15A1.5 1.5 0 0 1 6.5 3z"/><path d="M13.5 3v5h5"/><path d="M8.5 12h7"/><path d="M8.5 15h7"/><path d="M8.5 18h4.5"/>)",
          Stroke::thin};
    case Icon::tableThin:
      return {
          R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9.5h18"/><path d="M3 14.8h18"/><path d="M9 4v16"/><path d="M15 4v16"/>)",
          Stroke::thin};
    case Icon::archive:
      return {
          R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v8.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/><path d="M14 9.5h2"/><path d="M14 12h2"/><path d="M14 14.5h2"/><path d="M14 17h2"/>)",
          Stroke::thin};
    // Same markup as Icon::check, drawn as thin.
    case Icon::checkThin:
      return {R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)", Stroke::thin};
    case Icon::checkCircleThin:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7 5.3-5.7"/>)",
              Stroke::thin};
    case Icon::doneAll:
      return {R"(<path d="M1.5 12.5l4.5 4.5 9-9.5"/><path d="M10.5 16l1.5 1.5 9-9.5"/>)",
              Stroke::thin};
    case Icon::errorThin:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/>)",
              Stroke::thin};
    case Icon::clock:
      return {R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)", Stroke::thin};
    case Icon::syncThin:
      return {
          R"(<path d="M19.5 9A8 8 0 0 0 5.3 7.2"/><path d="M4.5 3.8v3.7h3.7"/><path d="M4.5 15a8 8 0 0 0 14.2 1.8"/><path d="M19.5 20.2v-3.7h-3.7"/>)",
          Stroke::thin};
    case Icon::retry:
      return {R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 3.5v4h-4"/>)",
              Stroke::thin};
    case Icon::closeThin:
      return {R"(<path d="M6 6l12 12"/><path d="M18 6L6 18"/>)", Stroke::thin};
    case Icon::uploadThin:
      return {
          R"(<path d="M12 15V4"/><path d="M7.5 8.5L12 4l4.5 4.5"/><path d="M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15"/>)",
          Stroke::thin};
    case Icon::download:
      return {
          R"(<path d="M12 4v11"/><path d="M7.5 10.5L12 15l4.5-4.5"/><path d="M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15"/>)",
          Stroke::thin};
    case Icon::arrowUpward:
      return {R"(<path d="M12 20V4"/><path d="M5.5 10.5L12 4l6.5 6.5"/>)", Stroke::thin};
    case Icon::arrowDownward:
      return {R"(<path d="M12 4v16"/><path d="M5.5 13.5L12 20l6.5-6.5"/>)", Stroke::thin};
    case Icon::deleteBin:
      return {
          R"(<path d="M4 7h16"/><path d="M9.5 7V4.5h5V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5.5"/><path d="M14 11v5.5"/>)",
          Stroke::thin};
    case Icon::searchThin:
      return {R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L20.5 20.5"/>)",
              Stroke::thin};
    case Icon::arrowBackThin:
      return {R"(<path d="M19 12H5"/><path d="M11 6l-6 6 6 6"/>)", Stroke::thin};
    case Icon::mic:
      return {
          R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0"/><path d="M12 17.5V21"/>)",
          Stroke::thin};
    // The file preview and its audio view.
    case Icon::share:
      return {
          R"(<circle cx="17.5" cy="5.5" r="2.5"/><circle cx="6.5" cy="12" r="2.5"/><circle cx="17.5" cy="18.5" r="2.5"/><path d="M8.7 10.7l6.6-3.9"/><path d="M8.7 13.3l6.6 3.9"/>)",
          Stroke::thin};
    case Icon::openInNew:
      return {
          R"(<path d="M19 13.5V19a1.5 1.5 0 0 1-1.5 1.5h-12A1.5 1.5 0 0 1 4 19V7a1.5 1.5 0 0 1 1.5-1.5H11"/><path d="M14.5 3.5h6v6"/><path d="M20.5 3.5L11 13"/>)",
          Stroke::thin};
    case Icon::play:
      return {
          R"(<path d="M8 5.2v13.6a.8.8 0 0 0 1.2.7l10.6-6.8a.8.8 0 0 0 0-1.4L9.2 4.5a.8.8 0 0 0-1.2.7z"/>)",
          Stroke::filled};
    case Icon::pause:
      return {
          R"(<rect x="6.5" y="5" width="4" height="14" rx="1"/><rect x="13.5" y="5" width="4" height="14" rx="1"/>)",
          Stroke::filled};
    case Icon::link:
      return {
          R"(<path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/><path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/>)",
          Stroke::thin};
    case Icon::waveform:
      return {
          R"(<path d="M4 10.5v3"/><path d="M8 7v10"/><path d="M12 3.5v17"/><path d="M16 7.5v9"/><path d="M20 10.5v3"/>)",
          Stroke::thin};
    case Icon::sparkle:
      return {
          R"(<path d="M11 3.5l1.9 5.1 5.1 1.9-5.1 1.9-1.9 5.1-1.9-5.1L4 10.5l5.1-1.9z"/><path d="M18.5 15l.8 2 2 .8-2 .8-.8 2-.8-2-2-.8 2-.8z"/>)",
          Stroke::thin};
    case Icon::notes:
      return {
          R"(<path d="M4 6.5h16"/><path d="M4 10.5h16"/><path d="M4 14.5h16"/><path d="M4 18.5h10"/>)",
          Stroke::thin};
    case Icon::clearAll:
      return {R"(<path d="M6 7h14"/><path d="M4 12h14"/><path d="M2 17h14"/>)", Stroke::thin};
    case Icon::micFilled:
      return {
          R"(<rect x="8.5" y="2.5" width="7" height="12" rx="3.5"/><path d="M5.2 10.2a.9.9 0 0 1 .9.9 5.9 5.9 0 0 0 11.8 0 .9.9 0 0 1 1.8 0 7.7 7.7 0 0 1-6.8 7.6v2.4a.9.9 0 0 1-1.8 0v-2.4a7.7 7.7 0 0 1-6.8-7.6.9.9 0 0 1 .9-.9z"/>)",
          Stroke::filled};
    case Icon::micOff:
      return {
          R"(<path d="M15 10.5V6a3 3 0 0 0-5.6-1.5"/><path d="M9 9v2a3 3 0 0 0 4.6 2.5"/><path d="M18.5 11a6.5 6.5 0 0 1-.9 3.3"/><path d="M5.5 11a6.5 6.5 0 0 0 10.2 5.4"/><path d="M12 17.5V21"/><path d="M3.5 3.5l17 17"/>)",
          Stroke::thin};
    case Icon::stop:
      return {R"(<rect x="6" y="6" width="12" height="12" rx="2"/>)", Stroke::filled};
    case Icon::calendarThin:
      return {
          R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2"/><path d="M3.5 10h17"/><path d="M8 3v4"/><path d="M16 3v4"/>)",
          Stroke::thin};
  }
  // Reached only for a value that no case names. The result is a line glyph with no shapes, so
  // svg() produces an element with nothing in it.
  return {"", Stroke::line};
}

// Default widths in view-box units. Thin glyphs get 1.8 and the other kinds 2.0. Callers fall back
// to this only when they were given no positive width.
qreal ownStrokeWidth(Stroke stroke) { return stroke == Stroke::thin ? 1.8 : 2.0; }

// The glyph at `pixels`, rendered once per glyph, colour, stroke and pixel
// size: the grids and cards draw the same few glyphs many times a frame.
QPixmap rendered(Icon icon, const QColor& color, qreal strokeWidth, const QSize& pixels) {
  // Every input that changes the pixels is part of the key. For example, icon 5 in opaque black at
  // width 2 and 48 by 48 pixels gets a key made of those numbers. Two colours differing only in
  // alpha therefore get separate entries.
  const QString key = QStringLiteral("icon-%1-%2-%3-%4x%5")
                          .arg(int(icon))
                          .arg(color.rgba())
                          .arg(strokeWidth)
                          .arg(pixels.width())
                          .arg(pixels.height());
  QPixmap pixmap;
  // QPixmapCache is shared by the whole application and evicts entries under its own size limit,
  // so a miss here just renders the glyph again.
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap(pixels);
  // A newly made QPixmap has undefined contents, so it is cleared to transparent before the glyph
  // is drawn over it.
  pixmap.fill(Qt::transparent);
  {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(svg(icon, color, strokeWidth));
    // Rendering into the full pixmap rectangle scales the 24-unit view box to the requested pixel
    // size.
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
  }
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// A QIcon of `size` logical pixels that `paint` draws at twice that resolution.
template <typename Paint>
QIcon doubleResolutionIcon(int size, Paint paint) {
  // For example, size 24 gives a 48 by 48 pixmap that paint fills completely.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size * 2, size * 2));
  }
  // With a ratio of 2, the QIcon treats the 48-pixel image as 24 logical pixels and keeps its
  // detail on high-density screens.
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

// The button icons made so far, by glyph, colour and size: every screen asks
// for the same few again whenever its state changes, and each costs an SVG
// render at up to five sizes. Bounded: once full it starts over.
struct IconKey {
  // The Icon, the 64-bit colour and the size together decide which QIcon is returned, so all three
  // are compared and hashed.
  Icon icon;
  quint64 color;  // the colour's 16-bit channels and alpha
  int size;
  // Defaulted equality compares all three fields, in line with qHash below.
  bool operator==(const IconKey&) const = default;
};

// Found by argument-dependent lookup when QHash hashes an IconKey. It combines the same three
// fields that == compares.
size_t qHash(const IconKey& key, size_t seed = 0) {
  return qHashMulti(seed, int(key.icon), key.color, key.size);
}

// Once the hash holds 512 entries, icon() empties it before inserting the next one.
constexpr qsizetype kMaxCachedIcons = 512;

QHash<IconKey, QIcon>& iconCache() {
  // The hash is allocated once and never deleted, so no destructor runs after the application has
  // gone; only its entries are dropped.
  static QHash<IconKey, QIcon>* cache = [] {
    auto* made = new QHash<IconKey, QIcon>;
    // The pixmaps go with the application, not after it.
    qAddPostRoutine([] { iconCache().clear(); });
    return made;
  }();
  return *cache;
}

}  // namespace

QList<Icon> all() {
  QList<Icon> list;
  // Casts each integer from 0 up to and including int(Icon::category), in order.
  for (int i = 0; i <= int(Icon::category); ++i) list << Icon(i);
  return list;
}

QByteArray svg(Icon icon, const QColor& color, qreal strokeWidth) {
  const Glyph g = glyph(icon);
  // HexRgb drops the alpha channel. The opacity attributes below carry it instead, for example 0.5
  // for a half-transparent colour.
  const QByteArray name = color.name(QColor::HexRgb).toLatin1();
  const QByteArray alpha = QByteArray::number(color.alphaF());
  // Every glyph is authored on this 24 by 24 box, so the renderer scales it to whatever rectangle
  // it is given.
  QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" ";
  // Filled glyphs take the colour as fill and have no stroke, so strokeWidth has no effect on
  // them.
  if (g.stroke == Stroke::filled) {
    text += "fill=\"" + name + "\" fill-opacity=\"" + alpha + "\" stroke=\"none\">";
  } else {
    // A positive width overrides the glyph's own. With 0 or less, a thin glyph gets stroke-width
    // 1.8 and a line or grid glyph gets 2.
    const qreal width = strokeWidth > 0 ? strokeWidth : ownStrokeWidth(g.stroke);
    text += "fill=\"none\" stroke=\"" + name + "\" stroke-opacity=\"" + alpha +
            "\" stroke-width=\"" + QByteArray::number(width) +
            "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";
  }
  // The shapes inherit fill, stroke and width from the svg element, since their markup sets no
  // paint of its own.
  text += g.shapes;
  text += "</svg>";
  return text;
}

void paint(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color,
           qreal strokeWidth) {
  const Stroke stroke = glyph(icon).stroke;
  // Resolves the width here so that the pixmap cache key below holds the actual width. Filled
  // glyphs use 0, because their width is never drawn.
  if (strokeWidth <= 0) strokeWidth = stroke == Stroke::filled ? 0 : ownStrokeWidth(stroke);
  // With no paint device the glyph is sized at one pixel per logical unit.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  switch (stroke) {
    case Stroke::line: {
      // Line glyphs are rendered as vectors each time, straight into the rectangle, with no pixmap
      // cache.
      QSvgRenderer renderer(svg(icon, color, strokeWidth));
      renderer.render(&painter, rect);
      return;
    }
    case Stroke::grid:
    case Stroke::filled: {
      // Rounds the device-pixel size and keeps it at least 1 by 1. For example, a 24 by 24 rect at
      // ratio 1.5 becomes a 36 by 36 pixmap.
      const QSize pixels(qMax(1, qRound(rect.width() * ratio)),
                         qMax(1, qRound(rect.height() * ratio)));
      // drawImage scales the cached pixels into rect, which undoes the device ratio used to size
      // them.
      painter.drawImage(rect, rendered(icon, color, strokeWidth, pixels).toImage());
      return;
    }
    case Stroke::thin: {
      // toSize rounds each side to a whole device pixel, so a rect that rounds to zero in either
      // direction yields an empty size.
      const QSize pixels = (rect.size() * ratio).toSize();
      // An empty size would mean an empty pixmap, so nothing is drawn.
      if (pixels.isEmpty()) return;
      QPixmap pixmap = rendered(icon, color, strokeWidth, pixels);
      // Marking the pixmap with the device ratio makes drawPixmap place it at rect.size() logical
      // pixels without scaling. It is anchored only at rect's top left.
      pixmap.setDevicePixelRatio(ratio);
      painter.drawPixmap(rect.topLeft(), pixmap);
      return;
    }
  }
}

QIcon icon(Icon which, const QColor& color, int size) {
  QHash<IconKey, QIcon>& cache = iconCache();
  const IconKey key{which, quint64(color.rgba64()), size};
  // constFind looks the key up without detaching or inserting. A hit returns the stored QIcon
  // unchanged.
  if (const auto found = cache.constFind(key); found != cache.cend()) return *found;
  // When the hash is full it is emptied all at once rather than evicting single entries, so its
  // size returns to 1 after this insert.
  if (cache.size() >= kMaxCachedIcons) cache.clear();
  QIcon made = renderIcon(which, color, size);
  // The key holds the colour's 16-bit channels, so colours that match at 8 bits per channel but
  // differ below that are cached separately.
  cache.insert(key, made);
  return made;
}

qsizetype cachedIconCount() { return iconCache().size(); }

QIcon renderIcon(Icon which, const QColor& color, int size) {
  // Every non-line glyph becomes one image at twice `size`, drawn through paint() with its default
  // width.
  if (glyph(which).stroke != Stroke::line)
    return doubleResolutionIcon(
        size, [&](QPainter& p, const QRectF& rect) { paint(p, rect, which, color); });
  QIcon result;
  // Line glyphs get five square pixmaps, from 16 to 64. QIcon picks the closest one for each
  // requested size.
  for (int side : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, side, side), which, color);
    // The painter has to finish before the pixmap is handed to the QIcon, because the pixmap is
    // still being painted on until then.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace icons

IconView::IconView(Icon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color) {
  // The view is a square exactly `size` pixels wide. paintEvent fills the whole of it with the
  // glyph.
  setFixedSize(size, size);
  // Mouse events pass through to whatever widget lies underneath, so an icon placed on a button
  // does not block its clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon) {
  // An unchanged icon or colour skips the repaint.
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void IconView::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The glyph is drawn into the full widget rect at the current device ratio, using paint()'s
  // default stroke width for its kind.
  icons::paint(painter, QRectF(rect()), icon_, color_);
}

}  // namespace vexo
