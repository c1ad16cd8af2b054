// PDF documents through Qt's PDF module.
#include <QPdfDocument>

#include "pdf_document.h"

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
