#include "services/storage/offline_thumbnails.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "utils/job_gate.h"

namespace vexo::offline_thumbnails {

namespace {

// One worker for the process: jobs run one after another.
struct Worker : QThreadPool {
  Worker() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(Worker, worker)

JobGate& gate() {
  static JobGate g;
  return g;
}

std::atomic<int>& jobs() {
  static std::atomic<int> n{0};
  return n;
}

}  // namespace

void setJobGate(std::function<void(const QString& path)> g) { gate().set(std::move(g)); }

int jobsRun() { return jobs().load(); }

std::optional<QByteArray> makeThumbnail(const QString& path, QSize size) {
  if (size.isEmpty()) return std::nullopt;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  // A 1-bit picture decoded at a smaller size comes back in black and white
  // dots whatever its two colours; it is decoded whole (one bit a pixel).
  const QImage::Format stored = reader.imageFormat();
  const bool oneBit = stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB;
  const QSize original = reader.size();
  if (original.isValid() && !oneBit) {
    // Decode no larger than needed to cover the drawn size.
    const QSize cover = original.scaled(size, Qt::KeepAspectRatioByExpanding);
    if (cover.width() < original.width()) reader.setScaledSize(cover);
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const QSize cover = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
  if (image.depth() < 8 && image.width() > 4 * cover.width()) {
    // Thinned in its own format first (keeping its colours), so that the
    // full-colour copy below stays small.
    image = image.scaled(image.size().scaled(cover * 4, Qt::KeepAspectRatioByExpanding),
                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  // Scaled and drawn in full colour: palette and 1-bit pictures keep their
  // colours, and transparency stays.
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
  if (cover != image.size())
    image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Crop the middle; transparent parts on white.
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  {
    QPainter p(&out);
    p.drawImage(QPoint((size.width() - image.width()) / 2, (size.height() - image.height()) / 2),
                image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!out.save(&buffer, "JPEG", 85)) return std::nullopt;
  return bytes;
}

QFuture<std::optional<QByteArray>> generate(const QString& path, QSize size) {
  return QtConcurrent::run(static_cast<QThreadPool*>(worker()),
                           [path, size]() -> std::optional<QByteArray> {
                             gate().pass(path);
                             ++jobs();
                             try {
                               return makeThumbnail(path, size);
                             } catch (...) {
                               return std::nullopt;
                             }
                           });
}

}  // namespace vexo::offline_thumbnails
