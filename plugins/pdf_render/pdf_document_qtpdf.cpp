// PDF documents through Qt's PDF module.
#include <QPdfDocument>

#include "pdf_document.h"

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// Qt's PDF module draws with PDFium, whose allocator gives the memory of
// every run of slots a page emptied back to the kernel at once (some thirty
// madvise(MADV_DONTNEED) calls a page) and has the kernel map fresh memory
// in for the next page: each call flushes the processor's address cache,
// and faults follow on every page touched again. Where page tables are dear
// (a virtual machine that shadows them) that was a third of a worker's
// processor time. The worker keeps that memory instead: PDFium's calls to
// give it back are answered without giving it back. PDFium clears what it
// hands out as cleared itself (it does not count on memory given back and
// taken again reading as zeros); the worker's memory stays under its
// address-space limit, which counts it either way; the advice of every
// other caller goes to the kernel as asked. This definition stands in for
// the C library's in this program only, the worker that draws with Qt's PDF
// module.
extern "C" int madvise(void* address, size_t length, int advice) {
  static const void* const pdfium = [] {
    Dl_info module{};
    return dladdr(reinterpret_cast<const void*>(&QPdfDocument::staticMetaObject), &module) != 0
               ? module.dli_fbase
               : nullptr;
  }();
  if (advice == MADV_DONTNEED && pdfium) {
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fbase == pdfium) return 0;
  }
  return int(syscall(SYS_madvise, address, length, advice));
}
#endif

namespace vexo::pdf {
namespace {

class QtPdfDocument final : public Document {
 public:
  explicit QtPdfDocument(QObject* parent) : Document(parent) {}

  OpenError load(const QString& path) {
    const QPdfDocument::Error error = document_.load(path);
    if (error == QPdfDocument::Error::None && document_.status() == QPdfDocument::Status::Ready)
      return OpenError::None;
    switch (error) {
      case QPdfDocument::Error::InvalidFileFormat:
        return OpenError::NotAPdf;
      case QPdfDocument::Error::IncorrectPassword:
        return OpenError::PasswordRequired;
      case QPdfDocument::Error::UnsupportedSecurityScheme:
        return OpenError::UnsupportedSecurity;
      default:
        return OpenError::Failed;
    }
  }

  int pageCount() const override { return document_.pageCount(); }
  QSizeF pagePointSize(int page) const override { return document_.pagePointSize(page); }

  QImage render(int page, QSize size) override {
    QImage image = document_.render(page, size);
    if (image.isNull() || image.size() != size) return QImage();
    // As it comes: the worker lays it on its paper, or converts it, in the
    // one pass that puts it where it is sent from.
    return image;
  }

  // Qt's PDF module carries the standard PDF fonts and puts a font of its
  // own in for any other that is missing: its text is always drawn.
  bool textNotDrawn(int) override { return false; }

 private:
  QPdfDocument document_;
};

}  // namespace

Document* openDocument(const QString& path, QObject* parent, OpenError& error) {
  auto* document = new QtPdfDocument(parent);
  error = document->load(path);
  if (error == OpenError::None) return document;
  delete document;
  return nullptr;
}

}  // namespace vexo::pdf
