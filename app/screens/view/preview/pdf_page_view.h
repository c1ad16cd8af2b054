#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace vexo {

// A PDF shown one page at a time, paged horizontally with snapping (wheel,
// drag or swipe, Left/Right/PageUp/PageDown, Home/End). Pages are rendered
// by the PDF rendering plug-in on demand, at the size they are drawn (times
// the device pixel ratio) and again when the view is resized. The page the
// view goes to is asked for first and alone; its neighbours are asked ahead
// once it is in, at a lower priority, and what was asked for pages the user
// has turned past is dropped before it is rendered. The renders of the
// current page, its neighbours and, up to a memory bound, the pages seen
// most recently are kept, so a page seen before shows again without a new
// render; renders that arrive for documents no longer shown are dropped.
// While the document
// opens, or while the current page has not been drawn yet, it shows a
// spinner; a document that cannot be opened shows the view's own failure
// state (an icon over the message). A page that cannot be drawn says so in
// its place; a page whose render ended the document's worker (it asked for
// more time or memory than a page may take) says that the renderer stopped
// on it, and the document is opened anew for the other pages; a page whose
// text could not all be drawn (a font missing) is shown with a band over
// its foot that says so.
//
// A turn slides the pages (drawn from renders the worker laid on their
// paper, so each frame only copies them, at device pixels); a turn to a page
// whose render is not in yet waits a moment for it before it slides, so no
// frames are drawn of an empty page sliding in; a turn during a slide (or
// its wait) ends that slide at once and slides on from its page. The view is
// opaque: it draws the white ground around its pages itself (it sits on a
// white card), so nothing beneath it is drawn again for a frame.
//
// A click that does not drag is left to the widgets below (its release is
// ignored), so a screen can take taps on the page for itself.
class PdfPageView : public QWidget {
  Q_OBJECT
 public:
  explicit PdfPageView(QWidget* parent = nullptr);
  ~PdfPageView() override;

  // Opens the local file at `path`. Opening another file drops the first.
  void open(const QString& path);
  // 0 until the document is loaded.
  int pageCount() const;
  // 1-based; 1 until the document is loaded.
  int currentPage() const;
  // Moves to page `page` (1-based, clamped).
  void goToPage(int page);
  // The pages (1-based, ascending) whose renders the view holds now (at any
  // size).
  QList<int> keptPages() const;
  // What the view says on page `page` (1-based) in its place or over it;
  // empty when it says nothing there.
  QString pageMessage(int page) const;

  QSize sizeHint() const override;

 signals:
  // The document was opened.
  void loaded(int pageCount);
  // The document could not be opened; the view shows `message`.
  void failed(const QString& message);
  // Paging settled on another page (1-based).
  void currentPageChanged(int page);
  // A page was drawn for the first time after being rendered (benchmarks).
  void pageDrawn(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class Private;
  Private* d_;
};

}  // namespace vexo
