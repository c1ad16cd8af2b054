/*
 * Serves avatar pictures by URL without blocking. picture returns a cached pixmap, or an empty one
 * while a fetch runs, and it starts at most one fetch per URL. fetch downloads the bytes, decodes
 * them on a worker thread, stores the result, and emits arrived(url) so that callers can ask
 * again. Invalid or non-HTTP URLs and failed downloads or decodes are stored as null pixmaps and
 * are not fetched again. shared() keeps a single instance owned by the application.
 */
#include "services/api/avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "services/api/http_request.h"

namespace vexo {
namespace {

// Decodes a picture at the size it is drawn, cropped to a square.
QImage decodeAvatar(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const int side = AvatarCache::kPictureSide;
  if (size.isValid() && !size.isEmpty())
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
  QImage image = reader.read();
  if (image.isNull()) return image;
  // Scaling again covers a picture that was decoded at full size.
  image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  // Centre crop: if the width came out at 1.5 × side, x starts at 0.25 × side and the height is
  // kept.
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

// The picture's bytes, or none when it cannot be had.
QCoro::Task<QByteArray> download(QUrl address, QPointer<QObject> owner) {
  HttpRequest request;
  request.url = std::move(address);
  request.followRedirects = true;
  // The request is given up after 30 s with no data.
  request.deadline = HttpDeadline::idle(30000);
  // The request is limited to kMaxPictureBytes.
  request.maxReplyBytes = AvatarCache::kMaxPictureBytes;
  request.owner = owner;
  try {
    const HttpReply reply = co_await http::send(std::move(request));
    if (reply.isSuccess()) co_return reply.body;
  } catch (const HttpFailure&) {
    // Missing: the card keeps its initials.
  }
  // Failure and non-success replies both end here; the fetch then stores a null pixmap.
  co_return QByteArray();
}

}  // namespace

AvatarCache::AvatarCache(QObject* parent) : QObject(parent) {}

AvatarCache* AvatarCache::shared() {
  static QPointer<AvatarCache> cache;
  // Parented to the application, and rebuilt if the QPointer was cleared.
  if (!cache) cache = new AvatarCache(QCoreApplication::instance());
  return cache;
}

QPixmap AvatarCache::picture(const QString& url) {
  auto it = pictures_.constFind(url);
  if (it != pictures_.constEnd()) return *it;
  // A fetch is already running, or a failed result is waiting; either way, arrived reports when
  // there is something to show.
  if (requested_.contains(url)) return {};
  requested_.insert(url);
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // A null pixmap is stored, so that later calls return at once from the cache.
    pictures_.insert(url, QPixmap());
    return {};
  }
  fetch(url);
  return {};
}

void AvatarCache::fetch(const QString& url) {
  // Runs on by itself; the cache is looked at again after each wait.
  [](QPointer<AvatarCache> self, QString url) -> QCoro::Task<void> {
    const QByteArray bytes = co_await download(QUrl(url), self.data());
    QImage image;
    // Decoding runs off the GUI thread, and is skipped when the cache is gone or no bytes came.
    if (self && !bytes.isEmpty()) image = co_await QtConcurrent::run(decodeAvatar, bytes);
    // The cache may have been destroyed during either wait.
    if (!self) co_return;
    // A failed decode stores a null pixmap, so the URL is not tried again.
    self->pictures_.insert(url, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    emit self->arrived(url);
  }(QPointer<AvatarCache>(this), url);
}

}  // namespace vexo
