/*
 * Turns the texts of image cells into cached pictures. picture() builds a key from the reference,
 * size and fit, then answers from the cache or the failed set; otherwise it judges the reference
 * with sourceOf and starts a single load. A file load decodes on a worker thread. A web load
 * downloads the bytes once per reference, then decodes them once for each size waiting on them.
 * Every load ends in finish, which moves the key from loading_ into the cache or the failed set
 * and emits pictureReady, so the caller asks picture() again; results that arrive after the loader
 * is destroyed are dropped through QPointer checks.
 */
#include "services/media/grid_image_loader.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include "services/api/picture_download.h"

namespace vexo {
namespace {

// Windows file systems ignore case, so there "C:/Pics" and "c:/pics" must count as the same folder
// when a path is matched against an allowed folder.
constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// `path` is `root` or lies below it; both are real paths with "/".
bool sameOrInside(const QString& root, const QString& path) {
  if (root.isEmpty()) return false;
  if (path.compare(root, kPathCase) == 0) return true;
  // The trailing "/" keeps a sibling folder out: with root "/data/pics", the path
  // "/data/pics2/a.png" does not start with "/data/pics/" and is not inside.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return path.startsWith(prefix, kPathCase);
}

// The local path of a "file://" reference when its form is acceptable at
// all: absolute, local (no network or device namespace), without "..".
QString plainLocalPath(const QString& rest) {
  if (rest.isEmpty()) return {};
  // "\\host\share", "//host/share", "\\?\...", "\\.\...", "/\host" ...: the
  // system would reach out to another machine or a device for these.
  if (rest.size() >= 2 && isSeparator(rest.at(0)) && isSeparator(rest.at(1))) return {};
  // A bare name or a relative path such as "pics/a.png" gives an empty result, so the caller
  // refuses it without touching the disk.
  if (!QDir::isAbsolutePath(rest)) return {};
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  const QStringList parts = rest.split(separators);
  // Any ".." segment refuses the whole reference, even one that would resolve back inside an
  // allowed folder.
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return {};
#ifdef Q_OS_WIN
  // A drive letter's colon only (no alternate data streams, no devices).
  if (rest.indexOf(QLatin1Char(':'), 2) >= 0) return {};
#endif
  return rest;
}

// For cover, a 400x300 picture asked at 100x100 is scaled by expanding to 133x100, then cropped at
// x = (133 - 100) / 2 = 16, y = 0 to exactly 100x100. For contain, only a picture larger than the
// box is scaled down, keeping its aspect ratio.
QImage prepared(QImage image, QSize pixels, GridImageLoader::Fit fit) {
  if (image.isNull()) return image;
  if (fit == GridImageLoader::Fit::cover) {
    if (image.size() != pixels) {
      image = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
      image = image.copy((image.width() - pixels.width()) / 2,
                         (image.height() - pixels.height()) / 2, pixels.width(), pixels.height());
    }
  } else if (image.width() > pixels.width() || image.height() > pixels.height()) {
    image = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // Every result leaves in one pixel format, whatever the decoder produced, so the cached images
  // can be drawn alike.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Reads the picture already scaled near the size it is drawn at, where the
// format can (a JPEG decodes at a fraction of its size).
QImage decodeWith(QImageReader& reader, QSize pixels, GridImageLoader::Fit fit) {
  // An empty size yields a null image, which finish records as failed.
  if (pixels.isEmpty()) return {};
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) {
    // The scaled size applies before the picture is turned upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // A picture stored as 4000x3000 with a 90-degree turn, drawn at 100x200, is asked at 200x100.
    // Cover gives a target of 200x150, which turns to 150x200 and is then cropped by prepared to
    // 100x200.
    const QSize want = turned ? pixels.transposed() : pixels;
    const QSize target =
        size.scaled(want, fit == GridImageLoader::Fit::cover ? Qt::KeepAspectRatioByExpanding
                                                             : Qt::KeepAspectRatio);
    // The reader is only ever asked to shrink, never to enlarge; a picture already at or below the
    // target is decoded at its own size and scaled later by prepared.
    if (target.width() < size.width() && target.height() < size.height() && !target.isEmpty())
      reader.setScaledSize(target);
  }
  return prepared(reader.read(), pixels, fit);
}

// Holds a cache key together with its decoded image.
struct Loaded {
  QString key;
  QImage image;
};

}  // namespace

GridImageLoader::GridImageLoader(QStringList allowedFolders, QObject* parent)
    : QObject(parent), allowedFolders_(std::move(allowedFolders)) {
  // The cache counts cost in KiB: 96 MiB gives a maximum cost of 98304.
  images_.setMaxCost(int(kCacheBytes / 1024));
}

GridImageLoader::~GridImageLoader() = default;

GridImageLoader::Source GridImageLoader::sourceOf(const QString& reference,
                                                  const QStringList& allowedFolders) {
  Source source;
  if (reference.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
    const QString path = plainLocalPath(reference.mid(7));
    if (path.isEmpty()) return source;
    const QFileInfo info(path);
    // The canonical path resolves links and is empty for a file that does not exist, so a missing
    // file, or a link whose target is missing, is refused here.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile()) return source;
    for (const QString& folder : allowedFolders) {
      // An allowed folder that is empty or relative is skipped. A folder that does not exist has
      // an empty canonical path, and sameOrInside rejects it.
      if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) continue;
      // The check is made on the resolved path, so a link inside an allowed folder that points
      // outside it is refused. The file is later opened by this resolved path.
      if (sameOrInside(QFileInfo(folder).canonicalFilePath(), real)) {
        source.kind = Source::Kind::file;
        source.filePath = real;
        return source;
      }
    }
    return source;
  }
  // Strict parsing rejects malformed text, and only http or https with a non-empty host becomes a
  // web source; every other scheme stays refused.
  const QUrl url(reference, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
      !url.host().isEmpty()) {
    source.kind = Source::Kind::web;
    source.url = url;
  }
  return source;
}

// For example, 120x80 with cover and the reference r give the key "120x80c r", so each size and
// fit of one reference is cached and failed separately.
QString GridImageLoader::keyOf(const QString& reference, QSize pixels, Fit fit) {
  return QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height()) +
         (fit == Fit::cover ? QLatin1Char('c') : QLatin1Char('f')) + QLatin1Char(' ') + reference;
}

GridImageLoader::Picture GridImageLoader::picture(const QString& reference, QSize pixels, Fit fit) {
  const QString key = keyOf(reference, pixels, fit);
  if (const QImage* image = images_.object(key)) return {State::loaded, *image};
  // An empty size is answered as failed without being recorded, so the same reference can still
  // load later at a real size.
  if (failed_.contains(key) || pixels.isEmpty()) return {State::failed, {}};
  // A key already on its way answers loading and starts nothing new.
  if (loading_.contains(key)) return {};
  const Source source = sourceOf(reference);
  switch (source.kind) {
    case Source::Kind::refused:
      failed_.insert(key);
      return {State::failed, {}};
    case Source::Kind::file:
      loading_.insert(key);
      loadFile(reference, key, source.filePath, pixels, fit);
      break;
    case Source::Kind::web: {
      loading_.insert(key);
      // Several sizes of one web picture share a single download: only the first request calls
      // fetch, and later ones only join the waiting list.
      const bool onItsWay = fetching_.contains(reference);
      fetching_[reference].append({key, pixels, fit});
      if (!onItsWay) fetch(reference, source.url);
      break;
    }
  }
  // A load may have ended at once.
  if (const QImage* image = images_.object(key)) return {State::loaded, *image};
  if (failed_.contains(key)) return {State::failed, {}};
  return {};
}

// Static, so it touches no loader state and can run on a worker thread; a file that cannot be
// opened gives a null image.
QImage GridImageLoader::decodeFile(const QString& path, QSize pixels, Fit fit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file);
  return decodeWith(reader, pixels, fit);
}

QImage GridImageLoader::decodeBytes(const QByteArray& bytes, QSize pixels, Fit fit) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  return decodeWith(reader, pixels, fit);
}

namespace {

// The decode runs on a worker thread; the result is handed over only while the loader still
// exists.
QCoro::Task<void> decodeFileInto(QPointer<GridImageLoader> loader, QString path, QSize pixels,
                                 GridImageLoader::Fit fit,
                                 std::function<void(const QImage&)> done) {
  const QImage image = co_await QtConcurrent::run(&GridImageLoader::decodeFile, path, pixels, fit);
  if (loader) done(image);
}

QCoro::Task<void> fetchInto(QPointer<GridImageLoader> loader, QUrl url,
                            std::function<void(const QByteArray&)> done) {
  // The download gives up after kSilenceMs without data and is capped at kMaxWebBytes.
  QByteArray bytes = co_await picture_download::fetch(
      std::move(url), loader.data(), GridImageLoader::kSilenceMs, GridImageLoader::kMaxWebBytes);
  if (loader) done(bytes);
}

QCoro::Task<void> decodeBytesInto(QPointer<GridImageLoader> loader, QByteArray bytes, QSize pixels,
                                  GridImageLoader::Fit fit,
                                  std::function<void(const QImage&)> done) {
  const QImage image =
      co_await QtConcurrent::run(&GridImageLoader::decodeBytes, std::move(bytes), pixels, fit);
  if (loader) done(image);
}

}  // namespace

void GridImageLoader::loadFile(QString reference, QString key, QString path, QSize pixels,
                               Fit fit) {
  QPointer<GridImageLoader> self(this);
  decodeFileInto(self, std::move(path), pixels, fit, [self, reference, key](const QImage& image) {
    if (self) self->finish(reference, key, image);
  });
}

void GridImageLoader::fetch(QString reference, QUrl url) {
  QPointer<GridImageLoader> self(this);
  fetchInto(self, std::move(url), [self, reference](const QByteArray& bytes) {
    if (!self) return;
    // take() empties the waiting list for this reference, so a size asked after this point starts
    // a fresh download.
    const QList<Wanted> wanted = self->fetching_.take(reference);
    for (const Wanted& one : wanted) {
      // Empty bytes, from a failed or refused download, fail every size that was waiting.
      if (bytes.isEmpty()) {
        self->finish(reference, one.key, QImage());
        continue;
      }
      const QString key = one.key;
      // The same downloaded bytes are decoded separately for each waiting size and fit.
      decodeBytesInto(self, bytes, one.pixels, one.fit,
                      [self, reference, key](const QImage& image) {
                        if (self) self->finish(reference, key, image);
                      });
    }
  });
}

void GridImageLoader::finish(const QString& reference, const QString& key, const QImage& image) {
  loading_.remove(key);
  if (image.isNull()) {
    failed_.insert(key);
  } else {
    // The cost is the image size in KiB, at least 1. For example, 200x150 at 4 bytes per pixel is
    // 120000 bytes, so 117.
    const qint64 kib = qMax<qint64>(1, image.sizeInBytes() / 1024);
    // The cost is capped at the maximum cost, because QCache refuses an object whose cost exceeds
    // it; a very large image still gets cached, and it evicts everything else.
    images_.insert(key, new QImage(image), int(qMin<qint64>(kib, images_.maxCost())));
  }
  emit pictureReady(reference);
}

}  // namespace vexo
