/*
 * Fetches avatar pictures over HTTP(S), decodes them off the GUI thread and keeps them per address
 * for the process. picture() answers from the cache, and otherwise starts at most one request per
 * address and returns a null pixmap. When a fetch ends, whether with a decoded picture or with
 * nothing, the result is stored and arrived is emitted so a view can ask again.
 */
#include "view/home/home/avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "utils/trusted_network.h"

namespace vexo {

namespace {

constexpr int kAvatar = 40;

// The same limit aborts a download that grows past it and caps how much of a finished reply is
// read.
constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

// Decodes a picture at the size it is drawn (twice the avatar for sharp
// high-density screens), cropped to a square.
QImage decodeAvatar(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const int side = kAvatar * 2;
  if (size.isValid() && !size.isEmpty())
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
  QImage image = reader.read();
  if (image.isNull()) return image;
  image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  // Trace: a 300 by 200 picture is scaled to cover an 80 by 80 square, becoming 120 by 80, and
  // then the middle 80 by 80 is cut from x 20, y 0.
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

}  // namespace

AvatarCache::AvatarCache(QObject* parent) : QObject(parent) {}

AvatarCache* AvatarCache::shared() {
  static QPointer<AvatarCache> cache;
  if (!cache) cache = new AvatarCache(QCoreApplication::instance());
  return cache;
}

QPixmap AvatarCache::picture(const QString& url) {
  auto it = pictures_.constFind(url);
  if (it != pictures_.constEnd()) return *it;
  // requested_ is never cleared, so each address is fetched at most once, and a pending address
  // returns null without a second request.
  if (requested_.contains(url)) return {};
  requested_.insert(url);
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  // An address that is not valid HTTP or HTTPS is stored as missing at once and emits no arrived
  // signal.
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    pictures_.insert(url, QPixmap());
    return {};
  }
  QNetworkRequest request(address);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = appNetworkManager()->get(request);
  QPointer<AvatarCache> self(this);
  // A body larger than a picture may be is not read to its end.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    // total is -1 when the server sends no length, so such replies are stopped only by the
    // received count.
    if (received > kMaxPictureBytes || total > kMaxPictureBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [self, reply, url] {
    // The reply is scheduled for deletion before the guard, so it is freed even when the cache is
    // already gone.
    reply->deleteLater();
    if (!self) return;
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QByteArray bytes = ok ? reply->read(kMaxPictureBytes) : QByteArray();
    // An error, including the abort above, leaves bytes empty, and the address is remembered as
    // missing.
    if (bytes.isEmpty()) {
      self->pictures_.insert(url, QPixmap());
      emit self->arrived(url);
      return;
    }
    // The watcher is a child of the cache, and its finished slot runs on the cache's thread, so
    // the hash is only written there while decodeAvatar runs on the thread pool.
    auto* watcher = new QFutureWatcher<QImage>(self);
    connect(watcher, &QFutureWatcher<QImage>::finished, self, [self, watcher, url] {
      watcher->deleteLater();
      const QImage image = watcher->result();
      self->pictures_.insert(url, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
      emit self->arrived(url);
    });
    watcher->setFuture(QtConcurrent::run(decodeAvatar, bytes));
  });
  return {};
}

}  // namespace vexo
