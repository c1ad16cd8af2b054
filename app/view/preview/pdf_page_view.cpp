// Interface first: the page view lands with the PDF rendering plug-in.
#include "view/preview/pdf_page_view.h"

namespace vexo {

class PdfPageView::Private {};

PdfPageView::PdfPageView(QWidget* parent) : QWidget(parent), d_(nullptr) {}
PdfPageView::~PdfPageView() = default;
void PdfPageView::open(const QString&) {
  emit failed(QStringLiteral("PDF pages cannot be shown in this build"));
}
int PdfPageView::pageCount() const { return 0; }
int PdfPageView::currentPage() const { return 1; }
void PdfPageView::goToPage(int) {}

}  // namespace vexo
