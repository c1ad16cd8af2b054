#include "utils/files/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "utils/files/app_data_folder.h"
#include "utils/files/file_replace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace vexo {
namespace {

std::mutex observerMutex;
std::condition_variable observerIdle;
int observerCalls = 0;
std::function<void(const QString&)>& observer() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// Calls run outside the lock (a hook may hold a write up, as a slow disk
// would), and are counted so that taking the hook away waits for them.
void observeSync(const QString& path) {
  std::function<void(const QString&)> hook;
  {
    const std::lock_guard<std::mutex> lock(observerMutex);
    hook = observer();
    if (!hook) return;
    ++observerCalls;
  }
  hook(path);
  const std::lock_guard<std::mutex> lock(observerMutex);
  if (--observerCalls == 0) observerIdle.notify_all();
}

QString randomTag() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString tag;
  for (int i = 0; i < 8; ++i) tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
  return tag;
}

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

// When the ledger was last swept before a write: at the first write of the
// process, then again once a minute has passed.
constexpr std::chrono::seconds kSweepAgainAfter{60};
std::mutex sweptMutex;

bool sweepDue() {
  using Clock = std::chrono::steady_clock;
  static std::optional<Clock::time_point> sweptAt;
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(sweptMutex);
  if (sweptAt && now - *sweptAt < kSweepAgainAfter) return false;
  sweptAt = now;
  return true;
}

// The writers' ledger, made (owner-only) on first use.
AppDataFolder& writersLedger() {
  static AppDataFolder folder(QStringLiteral("writing"));
  return folder;
}

// A record: the temporary file's path on its first line, "id <volume>
// <index>" on its second once the file is made.
struct Record {
  QString path;
  file_replace::FileId id;
};

Record parseRecord(const QByteArray& text) {
  Record record;
  const QList<QByteArray> lines = text.split('\n');
  if (lines.size() < 2) return record;  // the path is not whole yet
  record.path = QString::fromUtf8(lines.at(0));
  if (lines.size() < 3) return record;
  const QList<QByteArray> id = lines.at(1).split(' ');
  bool volumeOk = false;
  bool indexOk = false;
  if (id.size() == 3 && id.at(0) == "id") {
    record.id.volume = id.at(1).toULongLong(&volumeOk);
    record.id.index = id.at(2).toULongLong(&indexOk);
    record.id.valid = volumeOk && indexOk;
  }
  return record;
}

QByteArray idLine(const file_replace::FileId& id) {
  return "id " + QByteArray::number(quint64(id.volume)) + ' ' +
         QByteArray::number(quint64(id.index)) + '\n';
}

#ifdef _WIN32
QString lastError() { return qt_error_string(int(::GetLastError())); }
#else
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
  const int code = file_replace::syncFolder(nativePath(folder));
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
  targetTaken_ = false;
  error_.clear();
  // What writers that ended without finishing left goes first.
  if (sweepDue()) sweep();
  const QString ledger = writersLedger().ready();
  if (ledger.isEmpty()) {
    error_ = QStringLiteral("the folder of the writers' records cannot be made");
    return false;
  }
  const QString folder = QFileInfo(target_).absolutePath();
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString candidate = pathKey(folder + QLatin1Char('/') + temporaryName(target_));
    // Recorded before it exists, so that no sweep of this process takes it.
    holdLive(candidate);
    // And in the ledger, locked until its identity is in it: a sweep leaves
    // a record that is being made.
    const QString record = ledger + QLatin1Char('/') + randomTag() + randomTag();
    int recordFd = -1;
    file_replace::Lock recordLock = file_replace::kNoLock;
    if (const int code = file_replace::createNew(nativePath(record), &recordFd, &recordLock);
        code != 0) {
      dropLive(candidate);
      if (file_replace::nameTaken(code)) continue;
      error_ = QStringLiteral("the writer's record cannot be made: ") + qt_error_string(code);
      return false;
    }
    const auto dropRecord = [&] {
      file_replace::closeFile(recordFd);
      file_replace::removeFile(nativePath(record));
      file_replace::releaseLock(recordLock);
      dropLive(candidate);
    };
    if (const int code =
            file_replace::writeAll(recordFd, candidate.toUtf8().append('\n').toStdString());
        code != 0) {
      dropRecord();
      error_ = QStringLiteral("the writer's record cannot be written: ") + qt_error_string(code);
      return false;
    }
    file_replace::Lock lock = file_replace::kNoLock;
    if (const int code = make(nativePath(candidate), &lock); code != 0) {
      dropRecord();
      if (file_replace::nameTaken(code)) continue;
      error_ = qt_error_string(code);
      return false;
    }
    temporary_ = candidate;
    lock_ = lock;
    record_ = record;
    identity_ = lock != file_replace::kNoLock ? file_replace::identifyLocked(lock)
                                              : file_replace::identify(nativePath(candidate));
    const int written = identity_.valid
                            ? file_replace::writeAll(recordFd, idLine(identity_).toStdString())
                            : EINVAL;
    file_replace::closeFile(recordFd);
    file_replace::releaseLock(recordLock);
    if (written != 0) {
      if (!identity_.valid) file_replace::removeFile(nativePath(candidate));
      error_ = QStringLiteral("the writer's record cannot be written: ") + qt_error_string(written);
      discard();
      return false;
    }
    return true;
  }
  error_ = QStringLiteral("no free temporary name beside ") + target_;
  return false;
}

bool AtomicFile::temporaryIsMine() const {
  return identity_.valid && file_replace::identify(nativePath(temporary_)) == identity_;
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
#ifndef _WIN32
  // Only a file of the app's own is linked, and only as it is: one name (or
  // a second one that is the target already, a file stored once before), of
  // this user, with the mode the target gets. Nothing of anyone else's is
  // stored as a second name, and no file's mode is changed for it: the
  // caller writes a copy.
  const QByteArray from = QFile::encodeName(source);
  struct stat status {};
  struct stat existing {};
  if (::lstat(from.constData(), &status) != 0) {
    error_ = lastError();
    return false;
  }
  const bool targetThere =
      ::lstat(QFile::encodeName(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
  const bool storedBefore = targetThere && existing.st_dev == status.st_dev &&
                            existing.st_ino == status.st_ino && status.st_nlink == 2;
  const mode_t wanted =
      targetThere ? existing.st_mode & 07777 : (fresh_ ? modeOf(*fresh_) : savedFileMode());
  if (!S_ISREG(status.st_mode)) {
    error_ = QStringLiteral("not a plain file: ") + source;
    return false;
  }
  if ((status.st_nlink != 1 && !storedBefore) || status.st_uid != ::geteuid()) {
    error_ = QStringLiteral("not a file of the app's own, with one name: ") + source;
    return false;
  }
  if ((status.st_mode & 07777) != wanted) {
    error_ = QStringLiteral("its permissions are not the target's: ") + source;
    return false;
  }
#endif
  const file_replace::NativePath path = nativePath(source);
  const auto link = [&path](const file_replace::NativePath& temporary, file_replace::Lock* lock) {
    return file_replace::linkNew(path, temporary, lock);
  };
  if (!makeTemporary(link)) return false;
#ifndef _WIN32
  // Still that file, with no name added meanwhile but this writer's.
  struct stat linked {};
  if (::lstat(QFile::encodeName(temporary_).constData(), &linked) != 0 ||
      linked.st_dev != status.st_dev || linked.st_ino != status.st_ino ||
      linked.st_nlink != status.st_nlink + 1 ||
      (linked.st_mode & 07777) != (status.st_mode & 07777))
    return fail(QStringLiteral("the file changed while it was linked: ") + source);
#endif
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
  // A writer that went by the path (or anyone else) may have put another
  // file at the temporary name: that file is nobody's new target.
  if (!temporaryIsMine())
    return fail(QStringLiteral("the temporary file was replaced by another file"));
#ifdef _WIN32
  if (!linked_ && fresh_ && !QFileInfo::exists(target_)) QFile::setPermissions(temporary_, *fresh_);
  const HANDLE handle =
      ::CreateFileW(nativePath(temporary_).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(lastError());
  const bool flushed = ::FlushFileBuffers(handle);
  const QString flushError = flushed ? QString() : lastError();
  ::CloseHandle(handle);
  if (!flushed) return fail(flushError);
#else
  // Through the lock's handle where there is one (the file made): where the
  // file system's locks belong to the process (a network share), closing
  // any other handle of the file would let go of the lock.
  int fd = lock_ != file_replace::kNoLock ? int(lock_) : -1;
  const bool own = fd < 0;
  if (own) {
    fd = ::open(QFile::encodeName(temporary_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(lastError());
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 ||
        file_replace::FileId{std::uint64_t(opened.st_dev), std::uint64_t(opened.st_ino), true} !=
            identity_) {
      ::close(fd);
      return fail(QStringLiteral("the temporary file was replaced by another file"));
    }
  }
  // A written file gets its mode here; a second name of a finished file
  // keeps the file's own (linkFrom links only a file whose mode is right).
  bool synced = true;
  if (!linked_) {
    struct stat existing {};
    mode_t mode = fresh_ ? modeOf(*fresh_) : savedFileMode();
    if (::lstat(QFile::encodeName(target_).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
      mode = existing.st_mode & 07777;
    synced = ::fchmod(fd, mode) == 0;
  }
  synced = synced && ::fsync(fd) == 0;
  const QString syncError = synced ? QString() : lastError();
  if (own) ::close(fd);
  if (!synced) return fail(syncError);
#endif
  observeSync(target_);
  return true;
}

bool AtomicFile::replaceTarget(bool onlyNew) {
  // The file this writer made, and no other, takes the target's place.
  if (!temporaryIsMine())
    return fail(QStringLiteral("the temporary file was replaced by another file"));
  // In one step; when the step fails, the target is untouched.
  const file_replace::NativePath from = nativePath(temporary_);
  const file_replace::NativePath to = nativePath(target_);
  if (const int code =
          onlyNew ? file_replace::replaceNew(from, to) : file_replace::replace(from, to);
      code != 0) {
    if (onlyNew && file_replace::nameTaken(code)) {
      // Kept for a commit under another name.
      targetTaken_ = true;
      error_ = QStringLiteral("a file is already at ") + target_;
      return false;
    }
    return fail(qt_error_string(code));
  }
  // A second name of the file already at the target (stored once before):
  // rename(2) then leaves both names as they are, and the temporary one goes
  // here.
  if (linked_) file_replace::removeSecondName(from, to);
  committed_ = true;
  const file_replace::FileId written = identity_;
  releaseTemporary();
  temporary_.clear();
  // Whatever took the temporary name in the last instant is no new target.
  if (file_replace::identify(to) != written) {
    error_ = QStringLiteral("another file took the temporary name before it was put in place");
    return false;
  }
  return true;
}

void AtomicFile::releaseTemporary() {
  file_replace::releaseLock(std::exchange(lock_, file_replace::kNoLock));
  // The record goes once the file it names is in place or gone.
  if (!record_.isEmpty()) file_replace::removeFile(nativePath(std::exchange(record_, QString())));
  if (!temporary_.isEmpty()) dropLive(temporary_);
  identity_ = {};
}

bool AtomicFile::retarget(const QString& target) {
  const QString path = QFileInfo(target).absoluteFilePath();
  if (committed_ || QFileInfo(path).absolutePath() != QFileInfo(target_).absolutePath()) {
    error_ = QStringLiteral("%1 cannot take the place of %2").arg(target_, path);
    return false;
  }
  target_ = path;
  targetTaken_ = false;
  return true;
}

bool AtomicFile::commit() { return commitWith(false); }

bool AtomicFile::commitNew() { return commitWith(true); }

bool AtomicFile::commitWith(bool onlyNew) {
  if (!finishWriting() || !forceToDisk() || !replaceTarget(onlyNew)) return false;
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
  // Removed before its lock goes: a sweep never finds it unlocked. Only the
  // file this writer made: another at its name is not the writer's.
  if (!committed_ && !temporary_.isEmpty() && temporaryIsMine())
    file_replace::removeFile(nativePath(temporary_));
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

#ifndef _WIN32
unsigned AtomicFile::newFileMode() { return unsigned(savedFileMode()); }
#endif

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

void AtomicFile::setLedgerFolder(const QString& folder) { writersLedger().set(folder); }

QString AtomicFile::ledgerFolder() { return writersLedger().path(); }

int AtomicFile::sweep() {
  const QString ledger = ledgerFolder();
  if (ledger.isEmpty() || !QFileInfo(ledger).isDir()) return 0;
  int removed = 0;
  QDirIterator records(ledger, QDir::Files | QDir::Hidden | QDir::System);
  while (records.hasNext()) {
    // A record that a writer holds (its file being made) is passed by.
    file_replace::takeRecord(nativePath(records.next()), [&removed](const std::string& text) {
      const Record record = parseRecord(QByteArray::fromStdString(text));
      // Made by a writer that ended before its file was: nothing is known
      // to be its, and nothing is touched.
      if (!record.id.valid) return true;
      if (heldLive(record.path)) return false;
      const file_replace::NativePath path = nativePath(record.path);
      // Gone, or the name is another file's: the record has done its work.
      if (file_replace::identify(path) != record.id) return true;
      if (!file_replace::removeAbandoned(path, &record.id)) return false;  // its writer lives
      ++removed;
      return true;
    });
  }
  return removed;
}

void AtomicFile::setSyncObserver(std::function<void(const QString& path)> observer) {
  std::unique_lock<std::mutex> lock(observerMutex);
  vexo::observer() = std::move(observer);
  // No call of the hook that was there runs on after this returns.
  observerIdle.wait(lock, [] { return observerCalls == 0; });
}

OwnTemporaries OwnTemporaries::now() {
  OwnTemporaries own;
  {
    const std::lock_guard<std::mutex> lock(liveMutex);
    own.paths_ = liveTemporaries();
  }
  const QString ledger = AtomicFile::ledgerFolder();
  if (ledger.isEmpty()) return own;
  QDirIterator records(ledger, QDir::Files | QDir::Hidden | QDir::System);
  while (records.hasNext()) {
    QFile file(records.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const Record record = parseRecord(file.read(65536));
    if (record.id.valid) own.paths_.insert(record.path);
  }
  return own;
}

bool OwnTemporaries::contains(const QString& path) const {
  return !paths_.isEmpty() && paths_.contains(pathKey(path));
}

}  // namespace vexo
