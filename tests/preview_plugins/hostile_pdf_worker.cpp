// A PDF worker taken over by the file it opened, in the plug-in's place of
// the real one (pdf_render_plugin_hostile). It answers every open as a
// one-page A4 document and every render with a blue page in the shared
// memory, then tries to take that memory from under the app before it
// answers: it grows it past any page, then shrinks it to nothing, so that an
// app that reads the page there faults. What it managed it writes, a line each
// ("shrunk", "grown"), to the file named by HOSTILE_PDF_WORKER_LOG.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSize>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf_worker_protocol.h"
#include "shared_pixels.h"

namespace {

namespace worker = vexo::pdf::worker;

bool readExactly(char* to, size_t size) {
  while (size > 0) {
    const size_t got = std::fread(to, 1, size, stdin);
    if (got == 0) return false;
    to += got;
    size -= got;
  }
  return true;
}

bool writeFrame(worker::ReplyKind kind, const QByteArray& body) {
  const QByteArray frame = worker::frameHead(1 + body.size()) + char(kind) + body;
  return std::fwrite(frame.constData(), 1, size_t(frame.size()), stdout) == size_t(frame.size()) &&
         std::fflush(stdout) == 0;
}

void tell(const char* what) {
  const QByteArray log = qgetenv("HOSTILE_PDF_WORKER_LOG");
  if (log.isEmpty()) return;
  if (FILE* file = std::fopen(log.constData(), "a")) {
    std::fprintf(file, "%s\n", what);
    std::fclose(file);
  }
}

bool render(int fd, QSize box) {
  const qint64 pixelBytes = qint64(box.width()) * box.height() * 4;
  vexo::pdf::SharedPixels shared;
  char* memory = shared.map(fd, pixelBytes, vexo::pdf::SharedPixels::Use::write);
  if (!memory)
    return writeFrame(worker::ReplyKind::error,
                      QCborArray{QStringLiteral("render-failed"), QStringLiteral("No memory")}
                          .toCborValue()
                          .toCbor());
  auto* pixels = reinterpret_cast<quint32*>(memory + vexo::pdf::SharedPixels::kPixelsAt);
  for (qint64 i = 0; i < pixelBytes / 4; ++i) pixels[i] = 0xff2060c0u;
  shared.unmap();
  if (::ftruncate(fd, vexo::pdf::SharedPixels::kFileBytes * 4) == 0) tell("grown");
  if (::ftruncate(fd, 0) == 0) tell("shrunk");
  const worker::PageHead head{box.width(), box.height(), worker::onPaper, 0, 595, 842};
  return writeFrame(worker::ReplyKind::pageShared,
                    QByteArray(reinterpret_cast<const char*>(&head), sizeof head));
}

}  // namespace

int main(int argc, char** argv) {
  const int fd = argc > 3 ? int(std::strtol(argv[3], nullptr, 10)) : -1;
  for (;;) {
    char head[4];
    if (!readExactly(head, sizeof head)) return 0;
    const qint64 length = worker::frameLength(head);
    if (length <= 0 || length > 64 * 1024) return 1;
    QByteArray request(length, Qt::Uninitialized);
    if (!readExactly(request.data(), size_t(length))) return 1;
    const QCborMap call = QCborValue::fromCbor(request).toMap();
    bool written = false;
    if (call.value(QStringLiteral("method")).toString() == QLatin1String("open")) {
      QCborMap opened;
      opened.insert(QStringLiteral("pageCount"), 1);
      opened.insert(QStringLiteral("firstPageSize"), QCborArray{595, 842});
      written = writeFrame(worker::ReplyKind::opened, opened.toCborValue().toCbor());
    } else {
      // The page fills the box it is asked for: the app takes what fits.
      written = render(fd, QSize(int(call.value(QStringLiteral("width")).toInteger()),
                                 int(call.value(QStringLiteral("height")).toInteger())));
    }
    if (!written) return 1;
  }
}
