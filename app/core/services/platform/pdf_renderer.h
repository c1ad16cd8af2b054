#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace vexo {

// An open PDF document of the rendering plug-in.
struct PdfDocumentInfo {
  qint64 id = 0;
  int pageCount = 0;
  QSizeF firstPageSize;  // in points; empty without pages
};

// One rendered page.
struct PdfPageImage {
  // Premultiplied ARGB32, transparent where the page draws nothing; RGB32
  // when it was laid on paper. Read-only.
  QImage image;
  QSizeF pointSize;  // the page's size in points
  // Some of the page's text is missing from the image: a font it uses is
  // neither in the file nor found on this computer.
  bool textNotDrawn = false;
};

// What the rendering plug-in holds and has done since the start.
struct PdfRenderStats {
  qint64 documents = 0;  // open now
  qint64 renders = 0;    // pages rendered
  qint64 workers = 0;    // worker processes running now
};

// PDF documents opened and their pages rendered by the PDF rendering
// plug-in (channel "vexo/pdf_render"), each document in a worker process of
// its own under a time and a memory limit, a few such processes at most.
// Pages are rendered one call at a time, at the size asked for; a render
// asked `ahead` (a page the user may turn to) waits for the others, and
// renders not begun yet can be dropped. Failures throw PlatformException
// with a code ("file-not-found", "not-a-pdf", "password-required", ...) and
// a message for the user. A render whose page ended the document's worker
// (it looped or swelled past the limits) fails "worker-ended", and the
// document is closed: the renders asked after it fail "cancelled". A
// document whose worker was ended to make room for another's stays open: its
// next render opens the file again in a new worker first (a render that was
// on its way to the ended worker fails "cancelled": ask again).
class PdfRenderer {
 public:
  // A new document id for open(). Calls for the document (a first render)
  // may be sent before its open has ended: the plug-in answers in call order.
  static qint64 newDocumentId();
  // Opens the PDF at `path` as `document`.
  static QCoro::Task<PdfDocumentInfo> open(QString path, qint64 document);
  // The same with a new id.
  static QCoro::Task<PdfDocumentInfo> open(QString path);
  // Page `index` (0-based) of `document`, fitted into `box` pixels keeping
  // its aspect ratio; with a `paper` colour, laid on it by the worker (so the
  // image is opaque and ready to be copied to the screen). The image uses
  // the reply's memory as it arrived (no copy): it is read-only. `ahead`:
  // see above. A dropped render throws PlatformException "cancelled".
  static QCoro::Task<PdfPageImage> render(qint64 document, int index, QSize box, bool ahead = false,
                                          QColor paper = QColor());
  // Drops the renders asked for `document` that have not begun. Returns at
  // once; the renders it drops end in "cancelled".
  static void dropWaiting(qint64 document);
  // Releases `document`. Returns at once; nothing waits for the plug-in.
  static void close(qint64 document);
  // Starts a worker process ahead, so that the next open does not wait for
  // one to start: called where a PDF may soon be opened. Returns at once.
  static void prepare();
  static QCoro::Task<PdfRenderStats> stats();
};

}  // namespace vexo
