// The document work behind the PDF rendering plug-in's channel, over one of
// two renderers: Qt's PDF module (pdf_document_qtpdf.cpp, where Qt has it)
// or Poppler's Qt 6 frontend (pdf_document_poppler.cpp, on Windows). The
// plug-in is built with exactly one of them; both answer alike, so the
// channel's replies and error codes do not depend on the renderer.
//
// A document lives in the plug-in's document worker (pdf_worker_main.cpp),
// one document a process.
#ifndef VEXO_PDF_DOCUMENT_H_
#define VEXO_PDF_DOCUMENT_H_

#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace vexo::pdf {

// Why a document could not be opened.
enum class OpenError {
  None,
  NotAPdf,              // not a PDF, or damaged beyond reading
  PasswordRequired,     // opens only with a password
  UnsupportedSecurity,  // protected in a way the renderer cannot open
  Failed,               // anything else (an unreadable file, ...)
};

class Document : public QObject {
 public:
  using QObject::QObject;
  virtual int pageCount() const = 0;
  // The size of page `page` (0-based, in range) in points, as it is shown
  // (its rotation applied).
  virtual QSizeF pagePointSize(int page) const = 0;
  // Page `page` (0-based, in range) drawn into exactly `size` pixels as
  // QImage::Format_ARGB32_Premultiplied or QImage::Format_ARGB32,
  // transparent where the page draws nothing (the caller lays the paper); a
  // null image when it could not be drawn.
  virtual QImage render(int page, QSize size) = 0;
  // Whether the renders of page `page` leave some of its text out, because
  // a font the page uses is neither in the file nor found on the system.
  // False where the renderer always has a font to draw with.
  virtual bool textNotDrawn(int page) {
    Q_UNUSED(page);
    return false;
  }
};

// Opens the PDF file at `path` (an existing file) with the renderer the
// plug-in is built with; the document is a child of `parent`. Null with
// `error` set when it cannot be opened.
Document* openDocument(const QString& path, QObject* parent, OpenError& error);

}  // namespace vexo::pdf

#endif  // VEXO_PDF_DOCUMENT_H_
