#pragma once

#include <QString>
#include <QWidget>

namespace vexo {

// A PDF shown one page at a time, paged horizontally with snapping (wheel,
// drag, arrow keys). Pages are rendered by the PDF rendering plug-in on
// demand, at the size they are drawn, and only those near the current page
// are kept. While the document opens it shows a spinner; a document that
// cannot be opened shows the view's own failure state.
class PdfPageView : public QWidget {
  Q_OBJECT
 public:
  explicit PdfPageView(QWidget* parent = nullptr);
  ~PdfPageView() override;

  // Opens the local file at `path` (once).
  void open(const QString& path);
  // 0 until the document is loaded.
  int pageCount() const;
  // 1-based; 1 until the document is loaded.
  int currentPage() const;
  // Moves to page `page` (1-based, clamped).
  void goToPage(int page);

 signals:
  // The document was opened.
  void loaded(int pageCount);
  // The document could not be opened; the view shows `message`.
  void failed(const QString& message);
  // Paging settled on another page (1-based).
  void currentPageChanged(int page);
  // A page was drawn for the first time after being rendered (benchmarks).
  void pageDrawn(int page);

 private:
  class Private;
  Private* d_;
};

}  // namespace vexo
