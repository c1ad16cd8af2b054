// PDF documents through Poppler's Qt 6 frontend (its Splash renderer).
#include <poppler-qt6.h>

#include <QFile>
#include <QHash>
#include <QVariant>
#include <memory>

#include "pdf_document.h"

namespace vexo::pdf {
namespace {

class PopplerDocument final : public Document {
 public:
  PopplerDocument(std::unique_ptr<Poppler::Document> document, QObject* parent)
      : Document(parent), document_(std::move(document)) {
    document_->setRenderBackend(Poppler::Document::SplashBackend);
    document_->setRenderHint(Poppler::Document::Antialiasing);
    document_->setRenderHint(Poppler::Document::TextAntialiasing);
    // No paper: what the page leaves blank stays transparent, as with Qt's
    // PDF module, and Splash hands over premultiplied ARGB32 as it is.
    document_->setRenderHint(Poppler::Document::IgnorePaperColor);
  }

  int pageCount() const override { return document_->numPages(); }

  QSizeF pagePointSize(int page) const override {
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    return p ? p->pageSizeF() : QSizeF();
  }

  QImage render(int page, QSize size) override {
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return QImage();
    const QSizeF points = p->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return QImage();
    // The resolution that makes the page `size` pixels; the slice from the
    // origin of exactly that size absorbs rounding.
    const double xres = 72.0 * size.width() / points.width();
    const double yres = 72.0 * size.height() / points.height();
    QImage image = p->renderToImage(xres, yres, 0, 0, size.width(), size.height());
    if (image.isNull() || image.size() != size) return QImage();
    image.convertTo(QImage::Format_ARGB32_Premultiplied);  // a no-op but for a stray format
    return image;
  }

  // Poppler leaves out the text of a font that is not in the file and that
  // it finds no file for on the system (Type 3 fonts are drawn by the page
  // itself). Asked once a page.
  bool textNotDrawn(int page) override {
    const auto known = textNotDrawn_.constFind(page);
    if (known != textNotDrawn_.constEnd()) return *known;
    bool missing = false;
    const std::unique_ptr<Poppler::FontIterator> fonts = document_->newFontIterator(page);
    if (fonts && fonts->hasNext()) {
      for (const Poppler::FontInfo& font : fonts->next()) {
        if (!font.isEmbedded() && font.type() != Poppler::FontInfo::Type3 && font.file().isEmpty())
          missing = true;
      }
    }
    textNotDrawn_.insert(page, missing);
    return missing;
  }

 private:
  std::unique_ptr<Poppler::Document> document_;
  QHash<int, bool> textNotDrawn_;
};

}  // namespace

Document* openDocument(const QString& path, QObject* parent, OpenError& error) {
  // Poppler's syntax warnings about damaged files go nowhere: the caller
  // hears the outcome.
  static const bool quiet = [] {
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    return true;
  }();
  Q_UNUSED(quiet);
  // Poppler tells no reason when a file does not open: one it cannot read
  // at all is a failure, one it reads but cannot parse is not a PDF.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = OpenError::Failed;
    return nullptr;
  }
  file.close();
  std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
  if (!document) {
    error = OpenError::NotAPdf;
    return nullptr;
  }
  if (document->isLocked()) {
    error = OpenError::PasswordRequired;
    return nullptr;
  }
  error = OpenError::None;
  return new PopplerDocument(std::move(document), parent);
}

}  // namespace vexo::pdf
