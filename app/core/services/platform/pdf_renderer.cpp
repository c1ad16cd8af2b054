/*
 * Talks to the PDF rendering plug-in over one method channel. Open, stats and the fire-and-forget
 * calls go through callPlatform or an invoked PendingCall. Render sends its call raw and decodes
 * the CBOR reply itself, so the page's pixels are used where they lie in the reply buffer.
 * decodeRender reads the envelope's kind, gathers the map's numbers and flags up to the pixels
 * entry, and checks the sizes against the requested box before wrapping the bytes in a QImage.
 * Document ids come from one process-wide atomic counter, so a caller can send renders for an id
 * before its open has answered.
 */
#include "services/platform/pdf_renderer.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <atomic>
#include <memory>

#include "utils/channel_call.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

const QString kChannel = QStringLiteral("vexo/pdf_render");

// Built on first use and then shared by every call in this file, so it is constructed when first
// needed rather than at static-initialisation time.
const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(kChannel);
  return c;
}

[[noreturn]] void badReply() {
  throw PlatformException(QStringLiteral("bad_reply"),
                          QStringLiteral("The PDF renderer's reply could not be read"));
}

// The whole text string at the reader, or a bad reply.
QString readText(QCborStreamReader& reader) {
  if (!reader.isString()) badReply();
  // A text string may arrive in several chunks. Each chunk is appended until the reader reports
  // EndOfString; any other status, such as an error or a cut-off item, ends in badReply.
  QString text;
  auto chunk = reader.readString();
  while (chunk.status == QCborStreamReader::Ok) {
    text += chunk.data;
    chunk = reader.readString();
  }
  if (chunk.status != QCborStreamReader::EndOfString) badReply();
  return text;
}

// Sends `method` on the channel and gives the reply's bytes as they arrive.
QCoro::Task<QByteArray> sendRaw(const QString& method, const QCborValue& args) {
  // The promise is shared with the reply callback, which may run after this coroutine has
  // suspended. Shared ownership keeps the promise alive until the callback has finished it.
  auto promise = std::make_shared<QPromise<QByteArray>>();
  QFuture<QByteArray> future = promise->future();
  promise->start();
  ui::BinaryMessenger::send(kChannel, ui::encodeMethodCall(method, args),
                            [promise](const QByteArray& reply) {
                              // The reply bytes are handed on undecoded. An empty reply is left
                              // for decodeRender, which treats it as a missing plug-in.
                              promise->addResult(reply);
                              promise->finish();
                            });
  co_return co_await future;
}

// A render reply (see the plug-in): [0, {width, height, bytesPerLine,
// pageWidth, pageHeight, textNotDrawn, onPaper, pad, pixels}] with the pixels last,
// or [1, code, message]. The image is drawn from the reply's own memory,
// which it keeps.
PdfPageImage decodeRender(const QByteArray& envelope, QSize box) {
  // An empty envelope means nothing answered on the channel, so it is reported as missing_plugin
  // rather than bad_reply.
  if (envelope.isEmpty())
    throw PlatformException(QStringLiteral("missing_plugin"),
                            QStringLiteral("No plug-in answers this channel"));
  QCborStreamReader reader(envelope);
  // The envelope must be an array whose first item is an unsigned kind: 0 for a page, 1 for an
  // error.
  if (!reader.isArray() || !reader.enterContainer() || !reader.isUnsignedInteger()) badReply();
  const quint64 kind = reader.toUnsignedInteger();
  reader.next();
  if (kind == 1) {
    const QString code = readText(reader);
    const QString message = readText(reader);
    // An error reply with an empty code still throws, under the generic code "error".
    throw PlatformException(code.isEmpty() ? QStringLiteral("error") : code, message);
  }
  if (kind != 0 || !reader.isMap() || !reader.enterContainer()) badReply();
  QHash<QString, double> numbers;
  bool textNotDrawn = false;
  bool onPaper = false;
  qint64 pixelsAt = -1;
  qint64 pixelBytes = 0;
  // Entries are read in order only until pixels is found; anything after it is never seen. So
  // width, height and the other numbers must come before the pixels, as the reply format puts
  // them.
  while (reader.hasNext()) {
    const QString key = readText(reader);
    if (key == QLatin1String("pixels")) {
      if (!reader.isByteArray() || !reader.isLengthKnown()) badReply();
      pixelBytes = qint64(reader.length());
      // The bytes start after the item's head: its first byte, and the
      // length's bytes that it announces.
      const qint64 at = reader.currentOffset();
      if (at < 0 || at >= envelope.size()) badReply();
      // The low five bits of a CBOR item's first byte tell how its length is written. Below 24 the
      // bits are the length itself; 24 to 27 mean 1, 2, 4 or 8 following length bytes; anything
      // higher is not a definite length.
      const int lengthInfo = quint8(envelope.at(at)) & 0x1f;
      if (lengthInfo > 27) badReply();
      // For 60000 pixel bytes the head is 0x59 followed by two length bytes. lengthInfo 25 gives 1
      // + (1 << 1) = 3, so the pixels start three bytes after the item's offset.
      const qint64 head = lengthInfo < 24 ? 1 : 1 + (qint64(1) << (lengthInfo - 24));
      pixelsAt = at + head;
      break;
    }
    // Unsigned integers and doubles are both stored as doubles. A value of any other type, or a
    // bool under an unknown key, is skipped by the next() below.
    if (reader.isUnsignedInteger())
      numbers.insert(key, double(reader.toUnsignedInteger()));
    else if (reader.isDouble())
      numbers.insert(key, reader.toDouble());
    else if (reader.isBool() && key == QLatin1String("textNotDrawn"))
      textNotDrawn = reader.toBool();
    else if (reader.isBool() && key == QLatin1String("onPaper"))
      onPaper = reader.toBool();
    // next() fails on a malformed or truncated item, which ends the decoding.
    if (!reader.next()) badReply();
  }
  // A missing number reads as -1 and fails the check below.
  const qint64 width = qint64(numbers.value(QStringLiteral("width"), -1));
  const qint64 height = qint64(numbers.value(QStringLiteral("height"), -1));
  const qint64 bytesPerLine = qint64(numbers.value(QStringLiteral("bytesPerLine"), -1));
  // The image must fit the requested box, its rows must be packed at four bytes per pixel, and the
  // pixel bytes must lie wholly inside the envelope. For example, a 200×100 image needs
  // bytesPerLine 800 and exactly 80000 pixel bytes.
  if (pixelsAt < 0 || width < 1 || height < 1 || width > box.width() || height > box.height() ||
      bytesPerLine != width * 4 || pixelBytes != bytesPerLine * height ||
      pixelsAt + pixelBytes > envelope.size())
    badReply();
  const uchar* pixels = reinterpret_cast<const uchar*>(envelope.constData()) + pixelsAt;
  PdfPageImage page;
  // A missing page size reads as 0 and gives an empty point size.
  page.pointSize = QSizeF(numbers.value(QStringLiteral("pageWidth")),
                          numbers.value(QStringLiteral("pageHeight")));
  page.textNotDrawn = textNotDrawn;
  // A page laid on paper is opaque, so its alpha byte is ignored as RGB32; otherwise the pixels
  // carry premultiplied alpha.
  const QImage::Format format =
      onPaper ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
  // Aligned pixels are wrapped without copying. The cleanup deletes a heap QByteArray that shares
  // the envelope's data, which keeps the reply's memory alive as long as the image lives.
  if (reinterpret_cast<quintptr>(pixels) % 4 == 0) {
    page.image = QImage(
        pixels, int(width), int(height), qsizetype(bytesPerLine), format,
        [](void* bytes) { delete static_cast<QByteArray*>(bytes); }, new QByteArray(envelope));
  } else {
    // Rows that are not 32-bit aligned cannot be drawn in place.
    page.image = QImage(pixels, int(width), int(height), qsizetype(bytesPerLine), format).copy();
  }
  return page;
}

}  // namespace

qint64 PdfRenderer::newDocumentId() {
  // One counter for the whole process. It is atomic so that ids stay distinct across threads, and
  // the first id is 1.
  static std::atomic<qint64> last{0};
  return ++last;
}

QCoro::Task<PdfDocumentInfo> PdfRenderer::open(QString path) {
  co_return co_await open(std::move(path), newDocumentId());
}

QCoro::Task<PdfDocumentInfo> PdfRenderer::open(QString path, qint64 document) {
  QCborMap args;
  args.insert(QStringLiteral("path"), path);
  args.insert(QStringLiteral("document"), document);
  const QCborMap reply = (co_await callPlatform(channel(), QStringLiteral("open"), args)).toMap();
  PdfDocumentInfo info;
  info.id = reply.value(QStringLiteral("document")).toInteger();
  info.pageCount = int(reply.value(QStringLiteral("pageCount")).toInteger(-1));
  // A reply for another id, or one without a page count, first closes the requested id so the
  // plug-in does not keep it open, then fails.
  if (info.id != document || info.pageCount < 0) {
    close(document);
    badReply();
  }
  const QCborArray first = reply.value(QStringLiteral("firstPageSize")).toArray();
  // Without a two-number size, firstPageSize stays empty, as it is for a document without pages.
  if (first.size() == 2)
    info.firstPageSize = QSizeF(first.at(0).toDouble(), first.at(1).toDouble());
  co_return info;
}

QCoro::Task<PdfPageImage> PdfRenderer::render(qint64 document, int index, QSize box, bool ahead,
                                              QColor paper) {
  QCborMap args;
  args.insert(QStringLiteral("document"), document);
  args.insert(QStringLiteral("page"), index);
  args.insert(QStringLiteral("width"), box.width());
  args.insert(QStringLiteral("height"), box.height());
  // Optional arguments are left out rather than sent as false or as an invalid colour.
  if (ahead) args.insert(QStringLiteral("ahead"), true);
  // Only the RGB bits are sent: opaque white 0xffffffff becomes 0xffffff once the alpha byte is
  // masked off.
  if (paper.isValid()) args.insert(QStringLiteral("paper"), qint64(paper.rgb() & 0xffffff));
  // Sent raw rather than through callPlatform, so the pixel bytes stay in the reply buffer that
  // decodeRender wraps.
  const QByteArray reply = co_await sendRaw(QStringLiteral("render"), args);
  co_return decodeRender(reply, box);
}

namespace {

// Sends `method` for `document` without waiting for its answer.
void sendAndForget(const QString& method, qint64 document) {
  QCborMap args;
  args.insert(QStringLiteral("document"), document);
  // The call is not awaited, and its result or failure is never looked at.
  ui::PendingCall* call = channel().invoke(method, args);
  // Gone with its answer, or with the application when that ends first.
  call->setParent(QCoreApplication::instance());
  QObject::connect(call, &ui::PendingCall::finished, call, &QObject::deleteLater);
}

}  // namespace

void PdfRenderer::dropWaiting(qint64 document) {
  sendAndForget(QStringLiteral("dropWaiting"), document);
}

void PdfRenderer::close(qint64 document) { sendAndForget(QStringLiteral("close"), document); }

// Sent with document 0, which names no document, since ids from newDocumentId start at 1.
void PdfRenderer::prepare() { sendAndForget(QStringLiteral("prepare"), 0); }

QCoro::Task<PdfRenderStats> PdfRenderer::stats() {
  const QCborMap reply = (co_await callPlatform(channel(), QStringLiteral("stats"))).toMap();
  // Missing fields read as 0.
  co_return PdfRenderStats{reply.value(QStringLiteral("documents")).toInteger(),
                           reply.value(QStringLiteral("renders")).toInteger(),
                           reply.value(QStringLiteral("workers")).toInteger()};
}

}  // namespace vexo
