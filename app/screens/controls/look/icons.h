#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace vexo {

// Every glyph the screens draw, each on a 24 x 24 grid. A glyph comes in one
// of four strokes, and its name says which where two glyphs share a drawing:
//  - line: 2 px lines drawn straight into the painter (the account screens and
//    the shared controls);
//  - a `...Cached` or plain grid glyph: 2 px lines (or filled, where the name
//    says so) rendered once per colour and pixel size and scaled into the
//    rectangle (the main view and the home grids draw many per frame);
//  - a `...Thin` glyph: 1.8 px lines rendered once per colour, stroke and pixel
//    size and drawn at the rectangle's top left (offline pages, task panels).
// Glyphs of one drawing but another stroke are distinct values, so a screen
// draws exactly what it drew before.
enum class Icon {
  // 2 px, drawn straight.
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
  upload,  // an arrow out of a tray

  // 2 px or filled, rendered once and scaled.
  home,
  cloudSyncCached,
  settings,
  logout,
  chevronLeft,
  chevronRight,
  folderCached,
  folderOpen,
  cloud,
  wifi,
  wifiOff,
  personCached,
  cloudUpload,  // an arrow out of a cloud
  filter,
  search,
  closeSmall,
  add,
  grid,
  medicalBag,
  photoLibrary,
  flask,
  table,
  checkCircleFilled,
  circle,
  moreVert,  // filled
  calendar,
  phone,
  arrowForward,
  arrowBackCached,
  offline,
  // The record browser (pages 11 and 12): header actions, the selection
  // bar, the cards' buttons, the delete dialogs and the empty states.
  folderAdd,
  edit,
  selectAll,
  deleteSweep,
  deleteForever,
  searchOff,
  folderOff,
  slides,  // 1.8 px, drawn unscaled: the file card's icon of slide shows
  // The disease picker and the diseases library.
  expandMore,
  expandLess,
  addCircle,   // a plus in a circle
  medication,  // a pill bottle
  healing,     // a crossed bandage
  // The spreadsheet's image cells and their dialogs.
  addPhoto,     // a picture with a plus
  brokenImage,  // a picture torn across
  zoomIn,       // a magnifier with a plus
  imageCached,  // a picture: a frame, the sun and hills
  // The spreadsheet editor's top bar.
  contentCopy,  // two sheets, one over the other
  save,         // a floppy disk
  // The settings page.
  bolt,     // a lightning flash
  warning,  // an exclamation mark in a triangle
  // The sync centre.
  wifiTethering,  // a dot with two arcs on each side
  history,        // a clock face with a turning arrow
  cloudDownload,  // an arrow into a cloud
  folderCopy,     // two folders, one behind the other
  merge,          // two lines joining into one
  tune,           // three sliders
  computer,       // a screen on a stand
  smartphone,     // a phone upright
  folderFilled,   // a folder, filled

  // 1.8 px, rendered once and drawn unscaled.
  folderThin,
  folderOpenThin,
  folderDelete,
  file,
  pdf,
  image,
  video,
  audio,
  document,
  tableThin,
  archive,
  checkThin,
  checkCircleThin,
  doneAll,
  errorThin,
  clock,
  syncThin,
  retry,
  closeThin,
  uploadThin,
  download,
  arrowUpward,
  arrowDownward,
  deleteBin,
  searchThin,
  arrowBackThin,
  mic,
  // The file preview and its audio view.
  share,
  openInNew,
  play,   // filled
  pause,  // filled
  link,
  waveform,
  sparkle,
  notes,
  clearAll,
  // The voice recorder.
  micFilled,  // filled: the microphone while recording
  micOff,     // a microphone struck through
  stop,       // filled: a rounded square
  calendarThin,
  // The settings page's quick links to the patients list and the categories.
  people,    // two persons, one behind the other
  category,  // a triangle over a circle and a square: the last value, icons::all() runs up to it
};

namespace icons {

// Every value of Icon, in order.
QList<Icon> all();

// The glyph as SVG text in `color`; a `strokeWidth` of 0 takes the glyph's own.
QByteArray svg(Icon icon, const QColor& color, qreal strokeWidth = 0);

// The glyph drawn into `rect` of `painter`; a `strokeWidth` of 0 takes the
// glyph's own (filled glyphs have none).
void paint(QPainter& painter, const QRectF& rect, Icon icon, const QColor& color,
           qreal strokeWidth = 0);

// The glyph as a button's icon. Glyphs drawn straight come as one pixmap per
// common size (16 to 64 px) and the button takes the nearest; the others as one
// pixmap of `size` logical pixels at twice that resolution.
QIcon icon(Icon icon, const QColor& color, int size = 24);

// icon() keeps every icon it made, by glyph, colour and size, for the whole
// application (a bounded cache). These two look past it.
// The icon drawn afresh, as icon() would make it.
QIcon renderIcon(Icon icon, const QColor& color, int size = 24);
// How many icons the cache holds now.
qsizetype cachedIconCount();

}  // namespace icons

// One glyph of a fixed size in one colour; it lets the mouse through.
class IconView : public QWidget {
  Q_OBJECT
 public:
  IconView(Icon icon, int size, const QColor& color, QWidget* parent = nullptr);
  void setIcon(Icon icon);
  Icon icon() const { return icon_; }
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  int size_;
  QColor color_;
};

}  // namespace vexo
