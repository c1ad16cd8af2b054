// The PDF plug-in's document worker: one process per open document, so that
// a file that makes the renderer loop, recurse without end or claim all
// memory takes down only its own process. It serves the requests of
// pdf_worker_protocol.h on its standard input and output until the input
// ends. Its arguments: the address space it may use (bytes), the processor
// time each request may take (ms) and, on Linux, the shared memory's
// descriptor.
//
// The plug-in ties it to the app's life: on Linux the kernel kills it when
// the thread that started it ends (a signal set before it runs); on Windows
// it runs in a job object that the plug-in holds, made to end its processes
// when it is closed, with the memory and processor-time limits.
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "pdf_document.h"
#include "pdf_worker_protocol.h"
#include "shared_pixels.h"

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <malloc.h>
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

namespace worker = vexo::pdf::worker;

// Caps the memory this process may take at `bytes`; an allocation past it
// fails, and the process ends. (On Windows the plug-in's job object does.)
void limitMemory(qint64 bytes) {
#if defined(Q_OS_WIN)
  Q_UNUSED(bytes);
  // No crash dialog: the plug-in hears that the process ended.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
  if (bytes > 0) {
    const rlimit space{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &space);
  }
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Past its processor time the process ends, whatever it inherited.
  std::signal(SIGXCPU, SIG_DFL);
#endif
}

// Lets the request about to run take `ms` of processor time more than the
// process has taken so far: past it the kernel ends the process, so a page
// that makes the renderer loop cannot spin on when nobody waits for it any
// more. (On Windows the plug-in sets its job's limit before each request.)
void limitProcessorTime(qint64 ms) {
#if !defined(Q_OS_WIN)
  if (ms <= 0) return;
  rusage used{};
  rlimit limit{};
  if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const qint64 usedSeconds = qint64(used.ru_utime.tv_sec) + used.ru_stime.tv_sec + 1;
  const rlim_t soft = rlim_t(usedSeconds + (ms + 999) / 1000);
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? soft : std::min(soft, limit.rlim_max);
  setrlimit(RLIMIT_CPU, &limit);
#else
  Q_UNUSED(ms);
#endif
}

bool readExactly(char* to, size_t size) {
  while (size > 0) {
    const size_t got = std::fread(to, 1, size, stdin);
    if (got == 0) return false;
    to += got;
    size -= got;
  }
  return true;
}

bool writeFrame(worker::ReplyKind kind, const QByteArray& body, const char* pixels = nullptr,
                qint64 pixelBytes = 0) {
  const QByteArray head = worker::frameHead(1 + body.size() + pixelBytes);
  const char kindByte = char(kind);
  bool ok = std::fwrite(head.constData(), 1, size_t(head.size()), stdout) == size_t(head.size()) &&
            std::fwrite(&kindByte, 1, 1, stdout) == 1 &&
            std::fwrite(body.constData(), 1, size_t(body.size()), stdout) == size_t(body.size());
  if (ok && pixelBytes > 0)
    ok = std::fwrite(pixels, 1, size_t(pixelBytes), stdout) == size_t(pixelBytes);
  return ok && std::fflush(stdout) == 0;
}

bool writeError(const QString& code, const QString& message) {
  return writeFrame(worker::ReplyKind::error, QCborArray{code, message}.toCborValue().toCbor());
}

// Each channel of opaque `color` times `alpha` / 255, rounded as Qt's own
// blending rounds it.
QRgb channelsTimes(QRgb color, uint alpha) {
  uint t = (color & 0xff00ffu) * alpha;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  uint x = ((color >> 8) & 0xff00ffu) * alpha;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// Lays `render` on opaque `paper` into rows of `rowBytes` at `to`, in one
// pass on this thread: pixel for pixel what a painter gives drawing it
// there, without the painter's premultiplied copy of the render (a fresh
// image a page, converted on the thread pool). Runs of bare paper and of
// full ink, most of a page, go eight pixels at a time. False for a format
// the renderers do not give; the caller then uses a painter.
bool layOnPaper(const QImage& render, QRgb paper, char* to, qint64 rowBytes) {
  const QImage::Format format = render.format();
  if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied &&
      format != QImage::Format_RGB32)
    return false;
  paper |= 0xff000000u;
  const bool premultiplied = format != QImage::Format_ARGB32;  // RGB32 is all opaque
  QRgb under[256];                                             // the paper under each alpha of ink
  for (uint alpha = 0; alpha < 256; ++alpha) under[alpha] = channelsTimes(paper, 255 - alpha);
  const auto lay = [&](QRgb pixel) {
    const uint alpha = qAlpha(pixel);
    if (alpha == 255) return pixel;
    if (alpha == 0) return paper;
    return ((premultiplied ? pixel : qPremultiply(pixel)) & 0x00ffffffu) + under[alpha] +
           0xff000000u;
  };
  constexpr int kRun = 8;
  const int width = render.width();
  for (int y = 0; y < render.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(render.constScanLine(y));
    auto* row = reinterpret_cast<QRgb*>(to + y * rowBytes);
    int x = 0;
    for (; x + kRun <= width; x += kRun) {
      QRgb any = 0;
      QRgb all = 0xffffffffu;
      for (int i = 0; i < kRun; ++i) {
        any |= from[x + i];
        all &= from[x + i];
      }
      if (qAlpha(any) == 0) {
        std::fill(row + x, row + x + kRun, paper);
      } else if (qAlpha(all) == 255) {
        std::memcpy(row + x, from + x, kRun * sizeof(QRgb));
      } else {
        for (int i = 0; i < kRun; ++i) row[x + i] = lay(from[x + i]);
      }
    }
    for (; x < width; ++x) row[x] = lay(from[x]);
  }
  return true;
}

// The largest size of `page` (points) that fits into `box` (pixels).
QSize fitted(QSize box, QSizeF page) {
  if (page.width() <= 0 || page.height() <= 0) page = QSizeF(595, 842);  // A4
  const qreal scale = std::min(box.width() / page.width(), box.height() / page.height());
  return QSize(std::clamp(qRound(page.width() * scale), 1, box.width()),
               std::clamp(qRound(page.height() * scale), 1, box.height()));
}

class Server {
 public:
  // `pixelsFd`: the shared memory pages are handed over in, or -1.
  explicit Server(int pixelsFd) : pixelsFd_(pixelsFd) {}

  bool open(const QString& path) {
    if (document_)
      return writeError(QStringLiteral("invalid-arguments"),
                        QStringLiteral("That document is open already"));
    vexo::pdf::OpenError error = vexo::pdf::OpenError::Failed;
    document_ = vexo::pdf::openDocument(path, nullptr, error);
    if (!document_) {
      switch (error) {
        case vexo::pdf::OpenError::NotAPdf:
          return writeError(QStringLiteral("not-a-pdf"),
                            QStringLiteral("The file is not a PDF document or is damaged"));
        case vexo::pdf::OpenError::PasswordRequired:
          return writeError(QStringLiteral("password-required"),
                            QStringLiteral("This PDF is protected by a password"));
        case vexo::pdf::OpenError::UnsupportedSecurity:
          return writeError(QStringLiteral("unsupported-security"),
                            QStringLiteral("This PDF uses a protection that cannot be opened"));
        default:
          return writeError(QStringLiteral("open-failed"),
                            QStringLiteral("The PDF could not be opened"));
      }
    }
    QCborMap reply;
    reply.insert(QStringLiteral("pageCount"), document_->pageCount());
    if (document_->pageCount() > 0) {
      const QSizeF first = document_->pagePointSize(0);
      reply.insert(QStringLiteral("firstPageSize"), QCborArray{first.width(), first.height()});
    } else {
      reply.insert(QStringLiteral("firstPageSize"), QCborValue(QCborValue::Null));
    }
    return writeFrame(worker::ReplyKind::opened, reply.toCborValue().toCbor());
  }

  // Page `page` fitted into `box`; with `paper` (an opaque colour), laid on
  // it, so that the pixels are opaque.
  bool render(qint64 page, QSize box, std::optional<QRgb> paper) {
    if (!document_)
      return writeError(QStringLiteral("unknown-document"), QStringLiteral("The PDF is not open"));
    if (page < 0 || page >= document_->pageCount())
      return writeError(QStringLiteral("invalid-page"), QStringLiteral("The PDF has no such page"));
    if (box.width() <= 0 || box.height() <= 0 || box.width() > worker::kMaxRenderSide ||
        box.height() > worker::kMaxRenderSide ||
        qint64(box.width()) * box.height() > worker::kMaxRenderPixels)
      return writeError(QStringLiteral("invalid-arguments"),
                        QStringLiteral("The page cannot be drawn at that size"));
    const QSizeF points = document_->pagePointSize(int(page));
    const QSize size = fitted(box, points);
    QImage image = document_->render(int(page), size);
    if (image.isNull() || image.size() != size)
      return writeError(QStringLiteral("render-failed"),
                        QStringLiteral("The page could not be drawn"));
    std::uint32_t flags = 0;
    if (document_->textNotDrawn(int(page))) flags |= worker::textNotDrawn;
    if (paper) flags |= worker::onPaper;
    const worker::PageHead head{size.width(),   size.height(),  flags, 0,
                                points.width(), points.height()};
    const qint64 rowBytes = qint64(size.width()) * 4;
    const qint64 pixelBytes = rowBytes * size.height();
    // The pixels go straight where they are sent from: laid on the paper
    // there in one pass, or copied there.
    const auto place = [&](char* to) {
      if (paper && layOnPaper(image, *paper, to, rowBytes)) return;
      if (paper) {
        QImage target(reinterpret_cast<uchar*>(to), size.width(), size.height(), rowBytes,
                      QImage::Format_RGB32);
        target.fill(*paper);
        QPainter painter(&target);
        painter.drawImage(0, 0, image);
        return;
      }
      image.convertTo(QImage::Format_ARGB32_Premultiplied);
      if (image.bytesPerLine() == rowBytes) {
        std::memcpy(to, image.constBits(), size_t(pixelBytes));
      } else {
        for (int y = 0; y < size.height(); ++y)
          std::memcpy(to + y * rowBytes, image.constScanLine(y), size_t(rowBytes));
      }
    };
    const QByteArray headBytes(reinterpret_cast<const char*>(&head), sizeof head);
    if (char* memory = shared_.map(pixelsFd_, pixelBytes, vexo::pdf::SharedPixels::Use::write)) {
      place(memory + vexo::pdf::SharedPixels::kPixelsAt);
      return writeFrame(worker::ReplyKind::pageShared, headBytes);
    }
    pixels_.resize(pixelBytes);
    place(pixels_.data());
    return writeFrame(worker::ReplyKind::page, headBytes, pixels_.constData(), pixelBytes);
  }

 private:
  vexo::pdf::Document* document_ = nullptr;
  int pixelsFd_ = -1;
  vexo::pdf::SharedPixels shared_;
  QByteArray pixels_;  // a page's pixels for the pipe, where no memory is shared
};

}  // namespace

int main(int argc, char** argv) {
  limitMemory(argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 0);
  const qint64 requestCpuMs = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 0;
#if defined(Q_OS_WIN)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Memory that runs out ends the process; the plug-in tells the user.
  std::set_new_handler([] { std::abort(); });
#if defined(Q_OS_LINUX)
  // A page's image (a few MiB, one or two a render) comes from the heap and
  // goes back to it, rather than being mapped in afresh for each page and
  // unmapped after it: the heap keeps what the largest page took (the
  // address-space limit above counts it). 32 MiB is the most glibc takes
  // for the threshold (a larger value is refused, and the threshold would
  // then stay at its 128 KiB start); larger images are mapped as they come.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
  QCoreApplication app(argc, argv);
  Server server(argc > 3 ? int(std::strtol(argv[3], nullptr, 10)) : -1);
  for (;;) {
    char head[4];
    if (!readExactly(head, sizeof head)) return 0;  // the plug-in closed the document
    const qint64 length = worker::frameLength(head);
    if (length <= 0 || length > 64 * 1024) return 1;
    QByteArray request(length, Qt::Uninitialized);
    if (!readExactly(request.data(), size_t(length))) return 1;
    limitProcessorTime(requestCpuMs);
    const QCborMap call = QCborValue::fromCbor(request).toMap();
    const QString method = call.value(QStringLiteral("method")).toString();
    bool written = false;
    if (method == QLatin1String("open")) {
      written = server.open(call.value(QStringLiteral("path")).toString());
    } else if (method == QLatin1String("render")) {
      const QCborValue paper = call.value(QStringLiteral("paper"));
      written = server.render(call.value(QStringLiteral("page")).toInteger(-1),
                              QSize(int(call.value(QStringLiteral("width")).toInteger()),
                                    int(call.value(QStringLiteral("height")).toInteger())),
                              paper.isInteger()
                                  ? std::optional<QRgb>(QRgb(paper.toInteger()) | 0xff000000u)
                                  : std::nullopt);
    } else {
      written = writeError(QStringLiteral("invalid-arguments"), QStringLiteral("Unknown request"));
    }
    if (!written) return 1;
  }
}
