// PDF rendering: documents opened and pages rendered on demand, at the size
// the caller draws them, by Qt's PDF module or, on Windows, by Poppler (see
// pdf_document.h).
//
// Channel "vexo/pdf_render":
//   open {path, document}   -> {document, pageCount, firstPageSize}
//       document: the id the caller gives the document (a positive number
//       not in use) for the calls below. Those may follow at once, without
//       waiting for this answer: calls are answered in order, so a render
//       sent right after the open runs on the open document.
//       firstPageSize: [width, height] of the first page in points (null
//       without pages). The other pages' sizes come with their renders: a
//       long document opens without its pages being read.
//   render {document, page, width, height}
//                 -> {width, height, bytesPerLine, pageWidth, pageHeight, pad, pixels}
//       page is 0-based. The page is fitted into width x height pixels
//       keeping its aspect ratio; the reply gives the image's size, the
//       page's size in points and the pixels: QImage::Format_ARGB32_Premultiplied
//       rows (32-bit pixels in native byte order), bytesPerLine each. Raw
//       pixels cost nothing to encode or decode. The pixels are the map's
//       last entry and start on a 16-byte boundary of the reply (`pad` fills
//       up to it), so the app can draw them where they arrive.
//   close {document}  -> null (closing twice is harmless)
//   stats {}          -> {documents, renders}
//       how many documents are open and how many pages were rendered since
//       the start: what diagnostics and tests look at.
// Failures answer a code and a message for the user: "invalid-arguments",
// "file-not-found", "not-a-pdf", "password-required", "unsupported-security",
// "open-failed", "unknown-document", "invalid-page", "render-failed".
//
// Documents live on the plug-in's own thread and every call runs there, one
// after the other in call order: opening and rendering never hold up the UI
// thread. Nothing is rendered but the pages asked for.
#include <vexo_plugins/registrants.h>

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "pdf_document.h"
#include "plugin_channel.h"
#include "plugin_thread.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

using vexo::plugin::MethodResult;

// A render larger than this many pixels (128 MiB of pixels) is refused:
// nothing on a screen needs it.
constexpr qint64 kMaxRenderPixels = 32LL * 1024 * 1024;
constexpr int kMaxRenderSide = 16384;

// The memory render replies are written into. It is kept from one render
// to the next, so that paging through a document does not fault fresh
// pages in for every reply, and made present in one call rather than one
// fault a page. Used on the rendering thread only; released with the last
// document.
class ReplyBuffer {
 public:
  ReplyBuffer() = default;
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;
  ~ReplyBuffer() { release(); }

  // At least `size` bytes, or null when memory ran out.
  char* reserve(size_t size) {
    if (size <= capacity_) return data_;
    release();
    constexpr size_t kGrain = 1024 * 1024;
    const size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
#if defined(Q_OS_LINUX)
    void* memory = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
#else
    void* memory = std::malloc(rounded);
    if (!memory) return nullptr;
#endif
    data_ = static_cast<char*>(memory);
    capacity_ = rounded;
    return data_;
  }

  void release() {
    if (!data_) return;
#if defined(Q_OS_LINUX)
    ::munmap(data_, capacity_);
#else
    std::free(data_);
#endif
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  char* data_ = nullptr;
  size_t capacity_ = 0;
};

// The rendering thread and what lives on it.
struct RenderThread {
  vexo::plugin::PluginThread worker{
      QStringLiteral("PdfRender")};               // its context parents the documents
  QHash<qint64, vexo::pdf::Document*> documents;  // touched on `thread` only
  std::atomic<qint64> renders{0};
  ReplyBuffer reply;  // touched on `thread` only
};

RenderThread& renderThread() {
  static RenderThread state;
  return state;
}

// Stops the thread as the application ends; the documents go with its
// context. A call still queued then is answered "not implemented".
void stopRenderThread() {
  RenderThread& state = renderThread();
  state.worker.stop();
  state.documents.clear();
  state.reply.release();
}

QObject* renderContext() { return renderThread().worker.context(stopRenderThread); }

// Runs `job` on the rendering thread, after the calls before it.
void onRenderThread(std::function<void()> job) {
  QMetaObject::invokeMethod(renderContext(), std::move(job), Qt::QueuedConnection);
}

void failOpen(MethodResult& result, vexo::pdf::OpenError error) {
  using vexo::pdf::OpenError;
  switch (error) {
    case OpenError::NotAPdf:
      result.error(QStringLiteral("not-a-pdf"),
                   QStringLiteral("The file is not a PDF document or is damaged"));
      return;
    case OpenError::PasswordRequired:
      result.error(QStringLiteral("password-required"),
                   QStringLiteral("This PDF is protected by a password"));
      return;
    case OpenError::UnsupportedSecurity:
      result.error(QStringLiteral("unsupported-security"),
                   QStringLiteral("This PDF uses a protection that cannot be opened"));
      return;
    default:
      result.error(QStringLiteral("open-failed"), QStringLiteral("The PDF could not be opened"));
      return;
  }
}

void open(const QString& path, qint64 id, MethodResult& result) {
  RenderThread& state = renderThread();
  if (state.documents.contains(id)) {
    result.error(QStringLiteral("invalid-arguments"),
                 QStringLiteral("That document is open already"));
    return;
  }
  const QFileInfo info(path);
  if (!info.exists()) {
    result.error(QStringLiteral("file-not-found"),
                 QStringLiteral("The PDF file could not be found"));
    return;
  }
  if (!info.isFile()) {
    failOpen(result, vexo::pdf::OpenError::NotAPdf);
    return;
  }
  vexo::pdf::OpenError error = vexo::pdf::OpenError::Failed;
  vexo::pdf::Document* document =
      vexo::pdf::openDocument(info.absoluteFilePath(), state.worker.current(), error);
  if (!document) {
    failOpen(result, error);
    return;
  }
  state.documents.insert(id, document);
  QCborMap reply;
  reply.insert(QStringLiteral("document"), id);
  reply.insert(QStringLiteral("pageCount"), document->pageCount());
  if (document->pageCount() > 0) {
    const QSizeF first = document->pagePointSize(0);
    reply.insert(QStringLiteral("firstPageSize"), QCborArray{first.width(), first.height()});
  } else {
    reply.insert(QStringLiteral("firstPageSize"), QCborValue(QCborValue::Null));
  }
  result.success(reply);
}

// The largest size of `page` (points) that fits into `box` (pixels).
QSize fitted(QSize box, QSizeF page) {
  if (page.width() <= 0 || page.height() <= 0) page = QSizeF(595, 842);  // A4
  const qreal scale = std::min(box.width() / page.width(), box.height() / page.height());
  return QSize(std::clamp(qRound(page.width() * scale), 1, box.width()),
               std::clamp(qRound(page.height() * scale), 1, box.height()));
}

// ---- The render reply, encoded by hand --------------------------------------
// The pixels are copied once, from the renderer's image into the reply buffer.

void appendHead(QByteArray& out, quint8 major, quint64 value) {
  const char type = char(major << 5);
  if (value < 24) {
    out.append(char(type | char(value)));
  } else if (value <= 0xff) {
    out.append(char(type | 24));
    out.append(char(value));
  } else if (value <= 0xffff) {
    out.append(char(type | 25));
    const quint16 be = qToBigEndian(quint16(value));
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  } else if (value <= 0xffffffffULL) {
    out.append(char(type | 26));
    const quint32 be = qToBigEndian(quint32(value));
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  } else {
    out.append(char(type | 27));
    const quint64 be = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&be), sizeof be);
  }
}

int headSize(quint64 value) {
  return value < 24 ? 1 : value <= 0xff ? 2 : value <= 0xffff ? 3 : value <= 0xffffffffULL ? 5 : 9;
}

void appendKey(QByteArray& out, QLatin1StringView key) {
  appendHead(out, 3, quint64(key.size()));
  out.append(key.data(), key.size());
}

void appendUnsigned(QByteArray& out, QLatin1StringView key, quint64 value) {
  appendKey(out, key);
  appendHead(out, 0, value);
}

void appendDouble(QByteArray& out, QLatin1StringView key, double value) {
  appendKey(out, key);
  out.append(char(0xfb));
  const quint64 be = qToBigEndian(std::bit_cast<quint64>(value));
  out.append(reinterpret_cast<const char*>(&be), sizeof be);
}

// Writes the reply for `image` (premultiplied ARGB32) into the reply buffer; empty when memory ran
// out. The returned array refers to the buffer until the next render.
QByteArray renderReply(const QImage& image, QSizeF points) {
  const qint64 bytesPerLine = qint64(image.width()) * 4;
  const quint64 pixelBytes = quint64(bytesPerLine) * quint64(image.height());
  QByteArray head;
  head.append(char(0x82));  // [0, {...}]
  head.append(char(0x00));
  head.append(char(0xa7));  // a map of seven entries
  appendUnsigned(head, QLatin1StringView("width"), quint64(image.width()));
  appendUnsigned(head, QLatin1StringView("height"), quint64(image.height()));
  appendUnsigned(head, QLatin1StringView("bytesPerLine"), quint64(bytesPerLine));
  appendDouble(head, QLatin1StringView("pageWidth"), points.width());
  appendDouble(head, QLatin1StringView("pageHeight"), points.height());
  // The pad's length puts the first pixel on a 16-byte boundary. Between
  // here and the first pixel: the pad's head, its bytes, the key "pixels"
  // and the pixels' head.
  appendKey(head, QLatin1StringView("pad"));
  const qsizetype besidesPad = 1 + 7 + headSize(pixelBytes);
  const int padLength = int((16 - (head.size() + besidesPad) % 16) % 16);
  appendHead(head, 2, quint64(padLength));
  head.append(padLength, '\0');
  appendKey(head, QLatin1StringView("pixels"));
  appendHead(head, 2, pixelBytes);

  const size_t total = size_t(head.size()) + size_t(pixelBytes);
  char* out = renderThread().reply.reserve(total);
  if (!out) return QByteArray();
  std::memcpy(out, head.constData(), size_t(head.size()));
  char* to = out + head.size();
  if (image.bytesPerLine() == bytesPerLine) {
    std::memcpy(to, image.constBits(), size_t(pixelBytes));
  } else {
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(to + qsizetype(y) * bytesPerLine, image.constScanLine(y), size_t(bytesPerLine));
  }
  return QByteArray::fromRawData(out, qsizetype(total));
}

void render(qint64 id, int page, QSize box, MethodResult& result) {
  vexo::pdf::Document* document = renderThread().documents.value(id);
  if (!document) {
    result.error(QStringLiteral("unknown-document"), QStringLiteral("The PDF is not open"));
    return;
  }
  if (page < 0 || page >= document->pageCount()) {
    result.error(QStringLiteral("invalid-page"), QStringLiteral("The PDF has no such page"));
    return;
  }
  const QSizeF points = document->pagePointSize(page);
  const QSize size = fitted(box, points);
  const QImage image = document->render(page, size);
  renderThread().renders.fetch_add(1);
  if (image.isNull() || image.size() != size ||
      image.format() != QImage::Format_ARGB32_Premultiplied) {
    result.error(QStringLiteral("render-failed"), QStringLiteral("The page could not be drawn"));
    return;
  }
  const QByteArray reply = renderReply(image, points);
  if (reply.isEmpty()) {
    result.error(QStringLiteral("render-failed"),
                 QStringLiteral("Not enough memory to draw the page"));
    return;
  }
  result.successEncoded(reply);  // copied out before the buffer is used again
}

void close(qint64 id) {
  RenderThread& state = renderThread();
  if (vexo::pdf::Document* document = state.documents.take(id)) delete document;
  if (state.documents.isEmpty()) state.reply.release();
}

bool validSize(qint64 width, qint64 height) {
  return width > 0 && height > 0 && width <= kMaxRenderSide && height <= kMaxRenderSide &&
         width * height <= kMaxRenderPixels;
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  const QCborMap map = args.toMap();
  const auto invalid = [&result](const QString& message) {
    result->error(QStringLiteral("invalid-arguments"), message);
  };
  if (method == QLatin1String("open")) {
    const QCborValue path = map.value(QStringLiteral("path"));
    const QCborValue id = map.value(QStringLiteral("document"));
    if (!path.isString() || path.toString().isEmpty() || !id.isInteger() || id.toInteger() <= 0)
      return invalid(QStringLiteral("A path and a document id are required"));
    onRenderThread(
        [path = path.toString(), id = id.toInteger(), result] { open(path, id, *result); });
  } else if (method == QLatin1String("render")) {
    const QCborValue id = map.value(QStringLiteral("document"));
    const QCborValue page = map.value(QStringLiteral("page"));
    const QCborValue width = map.value(QStringLiteral("width"));
    const QCborValue height = map.value(QStringLiteral("height"));
    if (!id.isInteger() || !page.isInteger() || !width.isInteger() || !height.isInteger())
      return invalid(QStringLiteral("A document, a page and a size are required"));
    if (!validSize(width.toInteger(), height.toInteger()))
      return invalid(QStringLiteral("The page cannot be drawn at that size"));
    const qint64 pageIndex = page.toInteger();
    if (pageIndex < 0 || pageIndex > std::numeric_limits<int>::max())
      return result->error(QStringLiteral("invalid-page"),
                           QStringLiteral("The PDF has no such page"));
    onRenderThread([id = id.toInteger(), pageIndex = int(pageIndex),
                    size = QSize(int(width.toInteger()), int(height.toInteger())),
                    result] { render(id, pageIndex, size, *result); });
  } else if (method == QLatin1String("close")) {
    const QCborValue id = map.value(QStringLiteral("document"));
    if (!id.isInteger()) return invalid(QStringLiteral("A document is required"));
    onRenderThread([id = id.toInteger(), result] {
      close(id);
      result->success(QCborValue(QCborValue::Null));
    });
  } else if (method == QLatin1String("stats")) {
    onRenderThread([result] {
      QCborMap reply;
      reply.insert(QStringLiteral("documents"), qint64(renderThread().documents.size()));
      reply.insert(QStringLiteral("renders"), renderThread().renders.load());
      result->success(reply);
    });
  } else {
    result->notImplemented();
  }
}

}  // namespace

void PdfRenderPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/pdf_render", &handle);
}
