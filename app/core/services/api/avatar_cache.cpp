#include "services/api/avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "services/api/picture_download.h"
#include "utils/files/atomic_file.h"
#include "utils/record_rules.h"

namespace vexo {
namespace {

// The most silence a picture download may have; a missing picture leaves the
// card with its initials.
constexpr int kSilenceMs = 30000;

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
  image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

bool isPictureFile(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\.png$"));
  return pattern.match(name).hasMatch();
}

// A picture kept on disk, or none. A file that is not a picture of the
// drawn size is removed. A hit counts as a use for the eviction order.
QImage readStored(const QString& file) {
  if (!QFileInfo::exists(file)) return {};
  QImage image(file, "PNG");
  if (image.isNull() ||
      image.size() != QSize(AvatarCache::kPictureSide, AvatarCache::kPictureSide)) {
    QFile::remove(file);
    return {};
  }
  QFile touched(file);
  if (touched.open(QIODevice::ReadWrite))
    touched.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
  return image;
}

// Removes the pictures used longest ago until the folder holds at most
// `cap` bytes of them.
void evict(const QString& folder, qint64 cap) {
  QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const QFileInfo& f) { return !isPictureFile(f.fileName()); }),
              files.end());
  qint64 total = 0;
  for (const QFileInfo& f : files) total += f.size();
  if (total <= cap) return;
  std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() < b.lastModified();
  });
  for (const QFileInfo& f : files) {
    if (total <= cap) break;
    if (QFile::remove(f.filePath())) total -= f.size();
  }
}

// Decodes fetched bytes; a picture is also kept on disk (written whole, then
// renamed into place) when there is a file for it.
QImage decodeAndStore(const QByteArray& bytes, const QString& file, qint64 cap) {
  const QImage image = decodeAvatar(bytes);
  if (image.isNull() || file.isEmpty()) return image;
  const QString folder = QFileInfo(file).path();
  if (!QDir().mkpath(folder)) return image;
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  AtomicFile out(file);
  out.setNewFilePermissions(QFile::ReadOwner | QFile::WriteOwner);
  if (out.open() && image.save(&out.device(), "PNG") && out.commit()) evict(folder, cap);
  return image;
}

QString& defaultFolderOverride() {
  static QString folder;
  return folder;
}

}  // namespace

AvatarCache::AvatarCache(QObject* parent)
    : AvatarCache(defaultDiskFolder(), kDefaultDiskCapBytes, parent) {}

AvatarCache::AvatarCache(QString diskFolder, qint64 diskCapBytes, QObject* parent)
    : QObject(parent), diskFolder_(std::move(diskFolder)), diskCapBytes_(diskCapBytes) {}

AvatarCache* AvatarCache::shared() {
  static QPointer<AvatarCache> cache;
  if (!cache) cache = new AvatarCache(QCoreApplication::instance());
  return cache;
}

QString AvatarCache::defaultDiskFolder() {
  if (!defaultFolderOverride().isEmpty()) return defaultFolderOverride();
  const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return base.isEmpty() ? QString() : base + QStringLiteral("/avatars");
}

void AvatarCache::setDefaultDiskFolder(const QString& folder) { defaultFolderOverride() = folder; }

QString AvatarCache::diskFileFor(const QString& url) const {
  if (diskFolder_.isEmpty()) return {};
  const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
  return diskFolder_ + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".png");
}

bool AvatarCache::isFetchable(const QString& url) {
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  return !record_rules::isAvatarServiceUrl(url);
}

QPixmap AvatarCache::picture(const QString& url) {
  auto it = pictures_.constFind(url);
  if (it != pictures_.constEnd()) return *it;
  if (requested_.contains(url)) return {};
  requested_.insert(url);
  if (!isFetchable(url)) {
    pictures_.insert(url, QPixmap());
    return {};
  }
  fetch(url);
  return {};
}

void AvatarCache::fetch(const QString& url) {
  // Runs on by itself; the cache is looked at again after each wait.
  [](QPointer<AvatarCache> self, QString url, QString file, qint64 cap) -> QCoro::Task<void> {
    QImage image;
    if (!file.isEmpty()) image = co_await QtConcurrent::run(readStored, file);
    if (!self) co_return;
    if (image.isNull()) {
      const QByteArray bytes = co_await picture_download::fetch(QUrl(url), self.data(), kSilenceMs,
                                                                AvatarCache::kMaxPictureBytes);
      if (self && !bytes.isEmpty())
        image = co_await QtConcurrent::run(decodeAndStore, bytes, file, cap);
      if (!self) co_return;
    }
    self->pictures_.insert(url, image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    emit self->arrived(url);
  }(QPointer<AvatarCache>(this), url, diskFileFor(url), diskCapBytes_);
}

}  // namespace vexo
