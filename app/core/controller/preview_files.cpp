#include "controller/preview_files.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

#include "controller/drive_provider.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/files/private_folder.h"
#include "utils/log.h"

namespace vexo::preview_files {
namespace {

const QString kCopyPrefix = QStringLiteral("preview_");

// When this run began: copies stamped (or last written) before it belong
// to an earlier run.
const qint64 kRunStartMs = QDateTime::currentMSecsSinceEpoch();

// The stamp of the next copy: the current time in ms, but never one this
// run has given already, so two copies made in the same millisecond differ.
std::atomic<qint64> gLastStamp{0};

qint64 nextStamp() {
  qint64 last = gLastStamp.load();
  for (;;) {
    const qint64 stamp = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
    if (gLastStamp.compare_exchange_weak(last, stamp)) return stamp;
  }
}

// The longest file name the file systems we run on take, in UTF-8 bytes.
constexpr qsizetype kMaxNameBytes = 255;

// "preview_<stamp>_<base name>", the base name's stem shortened when the
// whole would be longer than a file name may be (the extension stays, so
// the system still knows which program opens it).
QString copyName(qint64 stamp, const QString& baseName) {
  const QString head = kCopyPrefix + QString::number(stamp) + QLatin1Char('_');
  QString name = head + baseName;
  if (name.toUtf8().size() <= kMaxNameBytes) return name;
  const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot > 0 ? baseName.mid(dot) : QString();
  QString stem = dot > 0 ? baseName.left(dot) : baseName;
  while (!stem.isEmpty() && (head + stem + extension).toUtf8().size() > kMaxNameBytes) {
    stem.chop(1);
    if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  }
  return head + stem + extension;
}

// The stamp in a copy's name, or none when the name is not a copy's.
std::optional<qint64> stampOf(const QString& fileName) {
  if (!fileName.startsWith(kCopyPrefix)) return std::nullopt;
  const qsizetype end = fileName.indexOf(QLatin1Char('_'), kCopyPrefix.size());
  if (end < 0) return std::nullopt;
  bool ok = false;
  const qint64 stamp = fileName.mid(kCopyPrefix.size(), end - kCopyPrefix.size()).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return stamp;
}

// The device file for a drive path or a full path: a full path as it is,
// a drive path below the device root.
QString joinedDevicePath(const QString& root, const QString& path) {
  if (drive_path::isAbsolute(path)) return path;
  if (root.isEmpty()) return QString();
  return drive_path::resolveInside(root, path);
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Reads a small text file on a worker; none when it is missing, not a
// plain file or not UTF-8.
std::optional<QString> readDeviceText(const QString& fullPath) {
  const QFileInfo info(fullPath);
  if (!info.isFile()) return std::nullopt;
  QFile file(fullPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return strictUtf8(bytes);
}

QCoro::Task<QString> downloadCopy(QString path) {
  // The object's name decides the copy's name: the guard takes the path
  // apart first, so no segment can lead the copy out of its folder.
  const QString baseName = drive_path::checkedName(drive_path::segments(path).constLast());
  const QString folder = copiesFolder();
  QString target;
  // The name is taken first (created empty, never replacing a file); the
  // download then replaces it in one rename once every byte has arrived.
  for (int attempt = 0; target.isEmpty(); ++attempt) {
    const QString candidate = folder + QLatin1Char('/') + copyName(nextStamp(), baseName);
    QFile reserve(candidate);
    if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      target = candidate;
    } else if (!device_tree::present(candidate) || attempt >= 100) {
      throw Exception(QStringLiteral("Cannot write %1: %2").arg(candidate, reserve.errorString()));
    }
  }
  try {
    co_await DesktopStorageRest::downloadToFile(path, target);
  } catch (...) {
    QFile::remove(target);
    throw;
  }
  co_return target;
}

}  // namespace

QString copiesFolder() { return PrivateFolder::app().processFolder(); }

void removeEarlierCopies() {
  try {
    // Loose copies of an app that kept them in the user's folder directly
    // say when they were made; anything else (a download cut short) by when
    // it was last written.
    const int removed = PrivateFolder::app().sweep([](const QFileInfo& info) {
      const std::optional<qint64> stamp = stampOf(info.fileName());
      const qint64 made = stamp ? *stamp : info.lastModified().toMSecsSinceEpoch();
      return made < kRunStartMs;
    });
    if (removed > 0)
      log(lcStorage(),
          QStringLiteral("Removed %1 earlier preview folders and copies").arg(removed));
  } catch (const std::exception& e) {
    log(lcStorage(), QStringLiteral("removeEarlierCopies error: ") + describeFailure(e));
  }
}

QCoro::Task<QString> localFile(const DriveProvider& drive, QString path) {
  if (drive.backend() == StorageBackend::cloud) co_return co_await downloadCopy(std::move(path));

  const QFileInfo literal(path);
  if (literal.isFile()) co_return literal.absoluteFilePath();
  const QString joined = joinedDevicePath(drive.deviceRootPath(), path);
  if (!joined.isEmpty() && QFileInfo(joined).isFile()) co_return joined;
  throw Exception(QStringLiteral("File not found locally: ") + path);
}

QCoro::Task<std::optional<QString>> readTextArtifact(const DriveProvider& drive, QString path) {
  try {
    if (drive.backend() == StorageBackend::cloud) {
      const QByteArray bytes =
          co_await DesktopStorageRest::downloadBytes(drive_path::checked(path));
      co_return strictUtf8(bytes);
    }
    const QString joined = joinedDevicePath(drive.deviceRootPath(), path);
    if (joined.isEmpty()) co_return std::nullopt;
    QFuture<std::optional<QString>> reading = QtConcurrent::run(readDeviceText, joined);
    co_return co_await reading;
  } catch (const std::exception&) {
    // A note that is missing or cannot be read is simply not shown.
    co_return std::nullopt;
  }
}

}  // namespace vexo::preview_files
