#include "utils/files/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "utils/files/file_replace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vexo {
namespace {

std::mutex observerMutex;
std::function<void(const QString&)>& observer() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void observeSync(const QString& path) {
  std::function<void(const QString&)> hook;
  {
    const std::lock_guard<std::mutex> lock(observerMutex);
    hook = observer();
  }
  if (hook) hook(path);
}

QString randomTag() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString tag;
  for (int i = 0; i < 8; ++i) tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
  return tag;
}

constexpr qsizetype kTagLength = 8;
constexpr qsizetype kNameKept = 96;
const QLatin1StringView kPartSuffix(".part");

// The temporary name: hidden, with enough of the target's name to tell whose
// it is, short enough for any file system's name limit.
QString temporaryName(const QString& target) {
  const QString name = QFileInfo(target).fileName();
  qsizetype kept = std::min(name.size(), kNameKept);
  // A character is never cut in two.
  if (kept < name.size() && kept > 0 && name.at(kept - 1).isHighSurrogate()) --kept;
  return QStringLiteral(".") + name.left(kept) + QLatin1Char('.') + randomTag() + kPartSuffix;
}

// The one spelling of a path that the records below compare.
QString pathKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The temporary files the writers of this process hold: a sweep passes them
// by whatever the file system's locks say.
std::mutex liveMutex;
QSet<QString>& liveTemporaries() {
  static QSet<QString> paths;
  return paths;
}

void holdLive(const QString& key) {
  const std::lock_guard<std::mutex> lock(liveMutex);
  liveTemporaries().insert(key);
}

void dropLive(const QString& key) {
  const std::lock_guard<std::mutex> lock(liveMutex);
  liveTemporaries().remove(key);
}

bool heldLive(const QString& key) {
  const std::lock_guard<std::mutex> lock(liveMutex);
  return liveTemporaries().contains(key);
}

// When each folder was last swept before a write: again once a minute has
// passed, so that a long run of writes into one folder lists it seldom.
constexpr std::chrono::seconds kSweepAgainAfter{60};
constexpr qsizetype kSweptRemembered = 4096;
std::mutex sweptMutex;

bool sweepDue(const QString& folder) {
  using Clock = std::chrono::steady_clock;
  static QHash<QString, Clock::time_point> sweptAt;
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(sweptMutex);
  if (sweptAt.size() > kSweptRemembered)
    sweptAt.removeIf([now](const auto& entry) { return now - entry.value() >= kSweepAgainAfter; });
  const auto at = sweptAt.constFind(folder);
  if (at != sweptAt.constEnd() && now - at.value() < kSweepAgainAfter) return false;
  sweptAt.insert(folder, now);
  return true;
}

#ifdef _WIN32
file_replace::NativePath native(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

QString lastError() { return qt_error_string(int(::GetLastError())); }
#else
file_replace::NativePath native(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString lastError() { return qt_error_string(errno); }

// The mode of any new file of the process: 0666 less its umask (read
// without changing it; 022 where the system does not tell).
mode_t savedFileMode() {
  static const mode_t mode = [] {
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Umask:")) {
          bool ok = false;
          const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
          if (ok) mask = mode_t(value);
        }
    }
    return mode_t(0666 & ~mask);
  }();
  return mode;
}

mode_t modeOf(QFileDevice::Permissions p) {
  mode_t mode = 0;
  if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) mode |= S_IRUSR;
  if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) mode |= S_IWUSR;
  if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) mode |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) mode |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) mode |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) mode |= S_IXGRP;
  if (p & QFileDevice::ReadOther) mode |= S_IROTH;
  if (p & QFileDevice::WriteOther) mode |= S_IWOTH;
  if (p & QFileDevice::ExeOther) mode |= S_IXOTH;
  return mode;
}
#endif

bool syncFolder(const QString& folder, QString* error) {
  const int code = file_replace::syncFolder(native(folder));
  if (code != 0) {
    *error = qt_error_string(code);
    return false;
  }
  observeSync(folder);
  return true;
}

}  // namespace

AtomicFile::AtomicFile(QString target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(const QString& why) {
  error_ = why;
  discard();
  return false;
}

bool AtomicFile::makeTemporary(
    const std::function<int(const file_replace::NativePath&, file_replace::Lock*)>& make) {
  // A file written and not committed is given up first.
  if (file_.isOpen() || !temporary_.isEmpty()) discard();
  committed_ = false;
  finished_ = false;
  linked_ = false;
  error_.clear();
  const QString folder = QFileInfo(target_).absolutePath();
  // What writers that ended without finishing left here goes first.
  if (sweepDue(pathKey(folder))) sweep(folder);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString candidate = folder + QLatin1Char('/') + temporaryName(target_);
    // Recorded before it exists, so that no sweep of this process takes it.
    holdLive(pathKey(candidate));
    file_replace::Lock lock = file_replace::kNoLock;
    if (const int code = make(native(candidate), &lock); code != 0) {
      dropLive(pathKey(candidate));
      if (file_replace::nameTaken(code)) continue;
      error_ = qt_error_string(code);
      return false;
    }
    temporary_ = candidate;
    lock_ = lock;
    return true;
  }
  error_ = QStringLiteral("no free temporary name beside ") + target_;
  return false;
}

bool AtomicFile::open() {
  if (file_.isOpen()) return true;
  int fd = -1;
  const auto create = [&fd](const file_replace::NativePath& path, file_replace::Lock* lock) {
    return file_replace::createNew(path, &fd, lock);
  };
  if (!makeTemporary(create)) return false;
  if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
    return fail(file_.errorString());
  }
  return true;
}

bool AtomicFile::linkFrom(const QString& source) {
  const file_replace::NativePath from = native(source);
  const auto link = [&from](const file_replace::NativePath& path, file_replace::Lock* lock) {
    return file_replace::linkNew(from, path, lock);
  };
  if (!makeTemporary(link)) return false;
  // Nothing to write: the file is whole already.
  finished_ = true;
  linked_ = true;
  return true;
}

bool AtomicFile::finishWriting() {
  if (finished_) return true;
  if (!file_.isOpen()) {
    if (error_.isEmpty()) error_ = QStringLiteral("the file is not open");
    return false;
  }
  if (!file_.flush()) return fail(file_.errorString());
#ifdef Q_OS_LINUX
  // Only a start: the data goes out while the next files are written.
  ::sync_file_range(file_.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  file_.close();
  if (file_.error() != QFileDevice::NoError) return fail(file_.errorString());
  finished_ = true;
  return true;
}

bool AtomicFile::forceToDisk() {
  // Forced to the disk through a handle of its own: a writer that went by
  // the path may have put another file at the temporary name.
#ifdef _WIN32
  if (fresh_ && !QFileInfo::exists(target_)) QFile::setPermissions(temporary_, *fresh_);
  const HANDLE handle =
      ::CreateFileW(native(temporary_).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(lastError());
  const bool flushed = ::FlushFileBuffers(handle);
  const QString flushError = flushed ? QString() : lastError();
  ::CloseHandle(handle);
  if (!flushed) return fail(flushError);
#else
  // The lock's handle when it still is the file at the temporary name:
  // where the file system's locks belong to the process (a network share),
  // closing any other handle of the file would let go of the lock.
  const QByteArray path = QFile::encodeName(temporary_);
  int fd = -1;
  if (lock_ != file_replace::kNoLock) {
    struct stat held {};
    struct stat there {};
    if (::fstat(int(lock_), &held) == 0 && ::lstat(path.constData(), &there) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino)
      fd = int(lock_);
  }
  const bool own = fd < 0;
  if (own) fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(lastError());
  struct stat existing;
  mode_t mode = fresh_ ? modeOf(*fresh_) : savedFileMode();
  if (::lstat(QFile::encodeName(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const QString syncError = synced ? QString() : lastError();
  if (own) ::close(fd);
  if (!synced) return fail(syncError);
#endif
  observeSync(target_);
  return true;
}

bool AtomicFile::replaceTarget() {
  // The new file takes the target's place in one step; when the step fails,
  // the target is untouched.
  if (const int code = file_replace::replace(native(temporary_), native(target_)); code != 0)
    return fail(qt_error_string(code));
  // A second name of the file already at the target (stored once before):
  // rename(2) then leaves both names as they are, and the temporary one goes
  // here.
  if (linked_) file_replace::removeSecondName(native(temporary_), native(target_));
  committed_ = true;
  releaseTemporary();
  temporary_.clear();
  return true;
}

void AtomicFile::releaseTemporary() {
  file_replace::releaseLock(std::exchange(lock_, file_replace::kNoLock));
  if (!temporary_.isEmpty()) dropLive(pathKey(temporary_));
}

bool AtomicFile::commit() {
  if (!finishWriting() || !forceToDisk() || !replaceTarget()) return false;
  QString folderError;
  if (!syncFolder(QFileInfo(target_).absolutePath(), &folderError)) {
    error_ = QStringLiteral("the folder could not be forced to the disk: ") + folderError;
    return false;
  }
  return true;
}

bool AtomicFile::commitAll(const std::vector<AtomicFile*>& files, QString* failedTarget,
                           QString* error) {
  const auto failed = [&](const AtomicFile& file, const QString& why) {
    *failedTarget = file.target_;
    *error = why;
    return false;
  };
  for (AtomicFile* file : files)
    if (!file->finishWriting()) return failed(*file, file->errorString());
  for (AtomicFile* file : files)
    if (!file->forceToDisk()) return failed(*file, file->errorString());
  QStringList folders;
  for (AtomicFile* file : files) {
    if (!file->replaceTarget()) return failed(*file, file->errorString());
    const QString folder = QFileInfo(file->target_).absolutePath();
    if (folders.isEmpty() || folders.constLast() != folder) folders.append(folder);
  }
  folders.removeDuplicates();
  for (const QString& folder : folders) {
    QString why;
    if (!syncFolder(folder, &why))
      return failed(*files.back(),
                    QStringLiteral("the folder could not be forced to the disk: ") + why);
  }
  return true;
}

void AtomicFile::discard() {
  if (file_.isOpen()) file_.close();
  finished_ = false;
  // Removed before its lock goes: a sweep never finds it unlocked.
  if (!committed_ && !temporary_.isEmpty()) file_replace::removeFile(native(temporary_));
  releaseTemporary();
  temporary_.clear();
}

bool AtomicFile::write(const QString& target, const QByteArray& bytes, QString* error) {
  AtomicFile file(target);
  const bool written = file.open() && file.device().write(bytes) == bytes.size() && file.commit();
  if (!written && error)
    *error = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
  return written;
}

bool AtomicFile::makeFolders(const QString& folder, QString* error) {
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QStringList missing;
  for (QString at = path; !QFileInfo::exists(at);) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).path();
    if (parent == at) break;
    at = parent;
  }
  if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
    if (error) *error = QStringLiteral("Cannot create the folder ") + path;
    return false;
  }
  QString why;
  for (const QString& made : missing)
    if (!syncFolder(QFileInfo(made).path(), &why)) {
      if (error) *error = why;
      return false;
    }
  return true;
}

bool AtomicFile::isTemporaryName(QStringView name) {
  // "." name "." tag ".part", the name at least one character long.
  const qsizetype dot = name.size() - kPartSuffix.size() - kTagLength - 1;
  if (dot < 2 || dot - 1 > kNameKept || !name.startsWith(QLatin1Char('.')) ||
      !name.endsWith(kPartSuffix) || name.at(dot) != QLatin1Char('.'))
    return false;
  for (const QChar c : name.sliced(dot + 1, kTagLength))
    if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
          (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
      return false;
  return true;
}

bool AtomicFile::removeIfAbandoned(const QString& path) {
  if (!isTemporaryName(QFileInfo(path).fileName()) || heldLive(pathKey(path))) return false;
  return file_replace::removeAbandoned(native(path));
}

int AtomicFile::sweep(const QString& folder) {
  int removed = 0;
  // Names first: only an entry by a temporary file's name is looked at.
  QDirIterator entries(folder,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    const QString path = entries.next();
    if (isTemporaryName(entries.fileName()) && removeIfAbandoned(path)) ++removed;
  }
  return removed;
}

void AtomicFile::setSyncObserver(std::function<void(const QString& path)> observer) {
  const std::lock_guard<std::mutex> lock(observerMutex);
  vexo::observer() = std::move(observer);
}

}  // namespace vexo
