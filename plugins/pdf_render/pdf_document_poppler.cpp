// PDF documents through Poppler's Qt 6 frontend (its Splash renderer).
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <memory>

#include "pdf_document.h"

// Windows always registers the package's standard font substitutes; other
// builds may (tests, over a Poppler with its core headers).
#if defined(Q_OS_WIN) && !defined(VEXO_PDF_FONT_SUBSTITUTES)
#define VEXO_PDF_FONT_SUBSTITUTES
#endif
#if defined(VEXO_PDF_FONT_SUBSTITUTES)
#include <GlobalParams.h>
#include <goo/GooString.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace vexo::pdf {
namespace {

#if defined(VEXO_PDF_FONT_SUBSTITUTES)
// PDFs name the 14 standard fonts without embedding them (most generated
// reports do), and Poppler takes them from Windows' own Arial, Times New
// Roman and Courier New, which a Windows without them (Wine, a trimmed
// install) lacks: the text is not drawn at all. The package ships
// metric-compatible substitutes (URW's base 35 fonts) in data/pdf_fonts
// beside the program, and they come first, so that a page draws the same on
// every Windows.
struct StandardFont {
  const char* pdfName;
  const char* file;
};
constexpr StandardFont kStandardFonts[] = {
    {"Helvetica", "NimbusSans-Regular.ttf"},
    {"Helvetica-Bold", "NimbusSans-Bold.ttf"},
    {"Helvetica-Oblique", "NimbusSans-Italic.ttf"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.ttf"},
    {"Times-Roman", "NimbusRoman-Regular.ttf"},
    {"Times-Bold", "NimbusRoman-Bold.ttf"},
    {"Times-Italic", "NimbusRoman-Italic.ttf"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic.ttf"},
    {"Courier", "NimbusMonoPS-Regular.ttf"},
    {"Courier-Bold", "NimbusMonoPS-Bold.ttf"},
    {"Courier-Oblique", "NimbusMonoPS-Italic.ttf"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.ttf"},
    {"Symbol", "StandardSymbolsPS.ttf"},
    {"ZapfDingbats", "D050000L.ttf"},
};

// The path as Poppler and FreeType open it: Poppler reads UTF-8, FreeType
// the system's code page. Outside ASCII the two disagree, and the short
// (8.3) form of the path, where the volume keeps one, is plain ASCII.
QByteArray fontPathFor(const QString& path) {
  const QString native = QDir::toNativeSeparators(path);
#if defined(Q_OS_WIN)
  bool ascii = true;
  for (const QChar c : native) ascii = ascii && c.unicode() < 0x80;
  if (!ascii) {
    wchar_t shortPath[MAX_PATH];
    const DWORD length =
        GetShortPathNameW(reinterpret_cast<const wchar_t*>(native.utf16()), shortPath, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
      return QString::fromWCharArray(shortPath, int(length)).toUtf8();
  }
#endif
  return native.toUtf8();
}

// Registers the substitutes found in data/pdf_fonts with Poppler's font
// table, once per process. Poppler drops its table when its last document
// closes and builds a new one for the next; holding one reference for the
// process keeps the table, and the fonts, for every document.
// The standard fonts registered by useStandardFontSubstitutes().
QSet<QString>& substitutedFonts() {
  static QSet<QString> names;
  return names;
}

void useStandardFontSubstitutes() {
  static const bool done = [] {
    static GlobalParamsIniter* const keep =
        new GlobalParamsIniter([](ErrorCategory, Goffset, const char*) {});
    Q_UNUSED(keep);
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/data/pdf_fonts/");
    for (const StandardFont& font : kStandardFonts) {
      const QString path = folder + QLatin1String(font.file);
      if (!QFileInfo(path).isFile()) continue;
      const GooString name(font.pdfName);
      const GooString file(fontPathFor(path).toStdString());
      globalParams->addFontFile(&name, &file);
      substitutedFonts().insert(QLatin1String(font.pdfName));
    }
    return true;
  }();
  Q_UNUSED(done);
}
#endif

// Whether Poppler draws `fontName` from one of the shipped substitutes (it
// does not name their file in its font list).
bool isSubstituted(const QString& fontName) {
#if defined(VEXO_PDF_FONT_SUBSTITUTES)
  // A subset's name begins with six capitals and "+".
  const QString base =
      fontName.size() > 7 && fontName.at(6) == QLatin1Char('+') ? fontName.mid(7) : fontName;
  if (substitutedFonts().isEmpty()) return false;
  // The names PDF writers give the same fonts, which Poppler draws with
  // the standard ones ("Arial,Bold", "ArialMT", "TimesNewRoman,Italic",
  // "CourierNewPS-BoldMT").
  for (const char* family : {"Helvetica", "Arial", "Times", "Courier", "Symbol", "ZapfDingbats"})
    if (base.startsWith(QLatin1String(family))) return true;
  return substitutedFonts().contains(base);
#else
  Q_UNUSED(fontName);
  return false;
#endif
}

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
        if (!font.isEmbedded() && font.type() != Poppler::FontInfo::Type3 &&
            font.file().isEmpty() && !isSubstituted(font.name()))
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
#if defined(VEXO_PDF_FONT_SUBSTITUTES)
  useStandardFontSubstitutes();
#endif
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
