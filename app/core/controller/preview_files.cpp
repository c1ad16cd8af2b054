#include "controller/preview_files.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#endif

#include "controller/drive_provider.h"
#include "services/storage/desktop_storage_rest.h"
#include "services/storage/device_tree.h"
#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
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

[[noreturn]] void refuseFolder(const QString& folder, const QString& why) {
  throw Exception(QStringLiteral("The preview folder \"%1\" cannot be used: %2").arg(folder, why));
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

namespace {

// The folder under the temporary directory that holds this user's preview
// folders, one per running app.
QString userFolder() {
  const QString temp = QDir::tempPath();
#ifdef Q_OS_UNIX
  // One folder per user: the temporary directory is shared, and another
  // user could otherwise make the folder first (or a link in its place).
  const QString folder = temp + QStringLiteral("/vexo-previews-") + QString::number(getuid());
  const QByteArray native = QFile::encodeName(folder);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    refuseFolder(folder, QString::fromLocal8Bit(strerror(errno)));
  struct stat status {};
  if (::lstat(native.constData(), &status) != 0)
    refuseFolder(folder, QString::fromLocal8Bit(strerror(errno)));
  if (S_ISLNK(status.st_mode)) refuseFolder(folder, QStringLiteral("it is a link"));
  if (!S_ISDIR(status.st_mode)) refuseFolder(folder, QStringLiteral("it is not a folder"));
  if (status.st_uid != getuid()) refuseFolder(folder, QStringLiteral("another user owns it"));
  if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    refuseFolder(folder, QString::fromLocal8Bit(strerror(errno)));
  return folder;
#else
  // The temporary directory is the user's own here.
  const QString folder = temp + QStringLiteral("/vexo-previews");
  if (device_tree::isLink(folder)) refuseFolder(folder, QStringLiteral("it is a link"));
  if (!QDir().mkpath(folder)) refuseFolder(folder, QStringLiteral("it cannot be made"));
  return folder;
#endif
}

// A running app's folder is "run-<process id>-<random>" and holds the file
// ".owner", which the app keeps locked for as long as it runs (an open
// file's lock ends with its process, however that ends).
const QString kRunPrefix = QStringLiteral("run-");
const QString kOwnerFile = QStringLiteral("/.owner");

// This process's folder under each user folder it has used (tests change
// the temporary directory), with the owner lock that it never lets go.
std::mutex gRunFoldersLock;
std::map<QString, QString> gRunFolders;

QString makeRunFolder(const QString& parent) {
#ifdef Q_OS_UNIX
  QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + kRunPrefix +
                                         QString::number(getpid()) + QStringLiteral("-XXXXXX"));
  if (!::mkdtemp(pattern.data()))  // made with owner-only rights
    refuseFolder(parent, QString::fromLocal8Bit(strerror(errno)));
  const QString folder = QFile::decodeName(pattern);
  const int owner = ::open(QFile::encodeName(folder + kOwnerFile).constData(),
                           O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (owner < 0 || ::flock(owner, LOCK_EX) != 0)
    refuseFolder(folder, QString::fromLocal8Bit(strerror(errno)));
  // The descriptor stays open for the life of the process.
  return folder;
#else
  const QString folder = parent + QLatin1Char('/') + kRunPrefix +
                         QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::system()->generate(), 36);
  if (!QDir().mkdir(folder)) refuseFolder(folder, QStringLiteral("it cannot be made"));
  // Opened without sharing and kept open: nobody else can open it meanwhile.
  const HANDLE owner = ::CreateFileW(
      reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder + kOwnerFile).utf16()),
      GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (owner == INVALID_HANDLE_VALUE) refuseFolder(folder, QStringLiteral("it cannot be locked"));
  return folder;
#endif
}

// Whether the app that made the run folder has ended. A folder without its
// owner file is taken as ended once it is a minute old (an app that stopped
// between making the two).
bool ownerHasEnded(const QString& folder) {
  const auto oldEnough = [&folder] {
    return QFileInfo(folder).lastModified().toMSecsSinceEpoch() <
           QDateTime::currentMSecsSinceEpoch() - 60 * 1000;
  };
#ifdef Q_OS_UNIX
  const int owner =
      ::open(QFile::encodeName(folder + kOwnerFile).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (owner < 0) return errno == ENOENT && oldEnough();
  const bool ended = ::flock(owner, LOCK_EX | LOCK_NB) == 0;
  ::close(owner);
  return ended;
#else
  const HANDLE owner = ::CreateFileW(
      reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(folder + kOwnerFile).utf16()),
      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (owner == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    return (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) && oldEnough();
  }
  ::CloseHandle(owner);
  return true;
#endif
}

}  // namespace

QString copiesFolder() {
  const QString parent = userFolder();
  std::lock_guard<std::mutex> guard(gRunFoldersLock);
  auto known = gRunFolders.find(parent);
  if (known != gRunFolders.end() && QFileInfo(known->second).isDir()) return known->second;
  const QString folder = makeRunFolder(parent);
  gRunFolders[parent] = folder;
  return folder;
}

void removeEarlierCopies() {
  QString parent;
  QString mine;
  try {
    parent = userFolder();
    mine = copiesFolder();
  } catch (const std::exception& e) {
    log(QStringLiteral("removeEarlierCopies error: ") + describeFailure(e));
    return;
  }
  QDirIterator entries(parent,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  int removed = 0;
  while (entries.hasNext()) {
    const QString entry = entries.next();
    if (entry == mine) continue;
    const QFileInfo info(entry);
    bool gone = false;
    if (info.fileName().startsWith(kRunPrefix) && info.isDir() && !info.isSymLink()) {
      // Another app's folder: only once that app has ended.
      gone = ownerHasEnded(entry);
    } else {
      // Loose copies of an app that kept them here directly say when they
      // were made; anything else (a download cut short) by when it was last
      // written.
      const std::optional<qint64> stamp = stampOf(info.fileName());
      const qint64 made = stamp ? *stamp : info.lastModified().toMSecsSinceEpoch();
      gone = made < kRunStartMs;
    }
    if (gone && device_tree::removeTreeNow(entry)) ++removed;
  }
  if (removed > 0)
    log(QStringLiteral("Removed %1 earlier preview folders and copies").arg(removed));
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
