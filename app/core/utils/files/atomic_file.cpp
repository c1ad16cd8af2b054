#include "utils/files/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>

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

// The temporary name: hidden, with enough of the target's name to tell whose
// it is, short enough for any file system's name limit.
QString temporaryName(const QString& target) {
  return QStringLiteral(".") + QFileInfo(target).fileName().left(96) + QLatin1Char('.') +
         randomTag() + QStringLiteral(".part");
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

bool AtomicFile::open() {
  if (file_.isOpen()) return true;
  committed_ = false;
  finished_ = false;
  error_.clear();
  const QString folder = QFileInfo(target_).absolutePath();
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString candidate = folder + QLatin1Char('/') + temporaryName(target_);
    int fd = -1;
    if (const int code = file_replace::createNew(native(candidate), &fd); code != 0) {
      if (file_replace::nameTaken(code)) continue;
      error_ = qt_error_string(code);
      return false;
    }
    temporary_ = candidate;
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
  error_ = QStringLiteral("no free temporary name beside ") + target_;
  return false;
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
  const int fd =
      ::open(QFile::encodeName(temporary_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(lastError());
  struct stat existing;
  mode_t mode = fresh_ ? modeOf(*fresh_) : savedFileMode();
  if (::lstat(QFile::encodeName(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const QString syncError = synced ? QString() : lastError();
  ::close(fd);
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
  committed_ = true;
  temporary_.clear();
  return true;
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

void AtomicFile::startWriteback() {
#ifdef __linux__
  if (!file_.isOpen() || !file_.flush()) return;
  const qint64 end = file_.pos();
  // One request at a time: a disk still busy with the last one is not asked
  // again; the next request covers both.
  if (end <= writtenBack_ || writebackBusy_->load()) return;
  // Even starting the writing can wait on a busy disk: a worker asks, through
  // a handle of its own, so the writer never waits for it.
  const int handle = ::dup(file_.handle());
  if (handle < 0) return;
  const qint64 from = writtenBack_;
  writtenBack_ = end;
  writebackBusy_->store(true);
  (void)QtConcurrent::run([handle, from, end, busy = writebackBusy_] {
    ::sync_file_range(handle, from, end - from, SYNC_FILE_RANGE_WRITE);
    ::close(handle);
    busy->store(false);
  });
#endif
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
  if (!committed_ && !temporary_.isEmpty()) file_replace::removeFile(native(temporary_));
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

void AtomicFile::setSyncObserver(std::function<void(const QString& path)> observer) {
  const std::lock_guard<std::mutex> lock(observerMutex);
  vexo::observer() = std::move(observer);
}

}  // namespace vexo
