// What the PDF plug-in and its document worker (pdf_worker_main.cpp) say to
// each other over the worker's standard input and output. Every message is
// a frame: its length (4 bytes, little-endian) and that many bytes.
//
// Requests, a CBOR map each, answered one after the other in order:
//   {method: "open", path}                  -> opened or error
//   {method: "render", page, width, height, paper?} -> page or error
//       paper: an opaque colour (0xffRRGGBB) the page is laid on
// Replies start with a kind byte:
//   opened: CBOR map {pageCount, firstPageSize: [w, h] or null}
//   error:  CBOR array [code, message]
//   page:   PageHead, then height rows of width premultiplied ARGB32 pixels
//           (native byte order), no padding; PageHead::flags tells what the
//           render left out (PageFlag)
//   pageShared: PageHead; the pixels, laid out as for `page`, are in the
//           shared memory (shared_pixels.h)
#ifndef VEXO_PDF_WORKER_PROTOCOL_H_
#define VEXO_PDF_WORKER_PROTOCOL_H_

#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstring>

namespace vexo::pdf::worker {

enum class ReplyKind : std::uint8_t { opened = 0, error = 1, page = 2, pageShared = 3 };

// What a page's render could not draw.
enum PageFlag : std::uint32_t {
  // Some of the page's text is missing: a font it uses is neither in the
  // file nor found on the system.
  textNotDrawn = 1u << 0,
  // The page is laid on the paper asked for: every pixel is opaque.
  onPaper = 1u << 1,
};

struct PageHead {
  std::int32_t width;
  std::int32_t height;
  std::uint32_t flags;  // PageFlag bits
  std::uint32_t unused;
  double pageWidth;   // points
  double pageHeight;  // points
};

// A render is at most this many pixels; no honest frame is larger than
// such a page and its head.
constexpr qint64 kMaxRenderPixels = 32LL * 1024 * 1024;
constexpr int kMaxRenderSide = 16384;
constexpr qint64 kMaxFrameBytes = kMaxRenderPixels * 4 + 4096;

inline QByteArray frameHead(qint64 length) {
  const quint32 le = qToLittleEndian(quint32(length));
  return QByteArray(reinterpret_cast<const char*>(&le), sizeof le);
}

inline qint64 frameLength(const char* head) {
  quint32 le;
  std::memcpy(&le, head, sizeof le);
  return qint64(qFromLittleEndian(le));
}

}  // namespace vexo::pdf::worker

#endif  // VEXO_PDF_WORKER_PROTOCOL_H_
