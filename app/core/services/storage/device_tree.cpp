#include "services/storage/device_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "utils/exception.h"
#include "utils/files/atomic_file.h"
#include "utils/files/file_tree.h"
#include "utils/on_worker.h"

namespace vexo::device_tree {
namespace {

bool isLinkInfo(const QFileInfo& info) { return file_tree::isLink(info); }

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
  throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

constexpr QFileDevice::Permissions kFreshPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Writes a new file beside `target` with `fill` and ends the writing; its
// commit then puts it in the target's place whole and durably (the one file
// writer). The temporary file is made exclusively and the replace swaps the
// directory entry itself, so nothing is ever written through a link. A
// replaced file keeps its permissions; a new one gets `fresh`.
std::unique_ptr<AtomicFile> writeNextTo(const QString& target,
                                        const std::function<void(QFileDevice&)>& fill,
                                        QFileDevice::Permissions fresh = kFreshPermissions) {
  checkNotLink(target);
  auto out = std::make_unique<AtomicFile>(target);
  out->setNewFilePermissions(fresh);
  if (!out->open()) cannotWrite(target, out->errorString());
  fill(out->device());
  if (!out->finishWriting()) cannotWrite(target, out->errorString());
  return out;
}

// writeNextTo, committed at once.
void writeBeside(const QString& target, const std::function<void(QFileDevice&)>& fill,
                 QFileDevice::Permissions fresh = kFreshPermissions) {
  const std::unique_ptr<AtomicFile> out = writeNextTo(target, fill, fresh);
  if (!out->commit()) cannotWrite(target, out->errorString());
}

void checkStop(const CopyHooks& hooks) {
  if (hooks.stop && hooks.stop->load()) throw Exception(QStringLiteral("Copy stopped"));
}

#ifdef Q_OS_LINUX
// In-kernel copy of the next `length` bytes; -1 when the kernel cannot copy
// between these two files (the caller then reads and writes itself), -2 on
// a failure.
qint64 kernelCopy(int in, int out, qint64 length) {
  const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(length), 0);
  if (n >= 0) return n;
  if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
      errno == EBADF || errno == EPERM)
    return -1;
  return -2;
}
#endif

// Pumps the whole of `in` into `out` in chunks; returns the bytes written.
qint64 pump(QFile& in, QFileDevice& out, const QString& source, const QString& target,
            const CopyHooks& hooks) {
  const auto cannotRead = [&in, &source] {
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  };
  const qint64 chunk = qMax<qint64>(1, hooks.chunkSize);
  qint64 written = 0;
  bool kernel = hooks.allowSystemCopy;
  std::vector<char> buffer;
  for (;;) {
    checkStop(hooks);
    if (hooks.beforeChunk) hooks.beforeChunk(source);
    qint64 n = -1;
#ifdef Q_OS_LINUX
    if (kernel) {
      n = kernelCopy(in.handle(), out.handle(), chunk);
      if (n == -1) kernel = false;
      if (n == -2)
        throw Exception(QStringLiteral("Cannot read %1: %2")
                            .arg(source, QString::fromLocal8Bit(strerror(errno))));
    }
#else
    kernel = false;
#endif
    if (!kernel) {
      if (buffer.empty()) buffer.resize(size_t(qMin<qint64>(chunk, 16 * 1024 * 1024)));
      // Go on where the kernel copy left off, if it made any progress.
      if (!in.seek(written)) cannotRead();
      if (!out.seek(written)) cannotWrite(target, out.errorString());
      n = in.read(buffer.data(), qint64(buffer.size()));
      if (n < 0) cannotRead();
      if (n > 0 && out.write(buffer.data(), n) != n) cannotWrite(target, out.errorString());
    }
    if (n == 0) break;
    written += n;
    if (hooks.onChunk) hooks.onChunk(written);
  }
  if (!out.flush()) cannotWrite(target, out.errorString());
  checkStop(hooks);
  return written;
}

// The compact JSON text of one value.
QByteArray compact(const QJsonValue& value) {
  QJsonArray wrapper;
  wrapper.append(value);
  const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
  return text.mid(1, text.size() - 2);
}

// The keys of a JSON object's text at its top level, in written order.
QStringList topLevelKeys(const QByteArray& text) {
  QStringList keys;
  int depth = 0;
  bool expectKey = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text.at(i);
    if (c == '"') {
      // A string: find its end, honouring escapes.
      qsizetype end = i + 1;
      while (end < text.size() && text.at(end) != '"') end += text.at(end) == '\\' ? 2 : 1;
      if (depth == 1 && expectKey) {
        const QJsonDocument doc = QJsonDocument::fromJson("[" + text.mid(i, end - i + 1) + "]");
        keys.append(doc.array().at(0).toString());
        expectKey = false;
      }
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      if (depth == 1 && c == '{') expectKey = true;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectKey = true;
    }
  }
  keys.removeDuplicates();
  return keys;
}

struct SizeResult {
  double bytes = 0;
  int swept = 0;
  QString error;
};

// The writer's temporary files (those its ledger names) are no files of the
// tree: they are not counted.
void sumTree(const QString& dir, const OwnTemporaries& own, SizeResult* result) {
  const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (isLinkInfo(entry)) continue;
    if (entry.isDir())
      sumTree(entry.absoluteFilePath(), own, result);
    else if (entry.isFile() && !own.contains(entry.absoluteFilePath()))
      result->bytes += double(entry.size());
  }
}

QStringList scanDirs(const QString& dir) {
  QStringList names;
  const QFileInfoList entries = QDir(dir).entryInfoList(
      QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries)
    if (!isLinkInfo(entry)) names.append(entry.fileName());
  return names;
}

}  // namespace

// ---- Entries ------------------------------------------------------------------

bool isLink(const QString& fullPath) { return isLinkInfo(QFileInfo(fullPath)); }

bool present(const QString& path) { return file_tree::present(path); }

bool sameEntry(const QString& a, const QString& b) {
#ifdef Q_OS_UNIX
  struct stat sa {};
  struct stat sb {};
  if (::lstat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::lstat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#elif defined(Q_OS_WIN)
  // The entries themselves (a link is not followed): their volume and file
  // index, which also match across hard links and short names.
  struct Identity {
    bool ok = false;
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
  };
  const auto identify = [](const QString& path) {
    Identity id;
    const HANDLE file = ::CreateFileW(
        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info)) {
      id = {true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    }
    ::CloseHandle(file);
    return id;
  };
  const Identity ia = identify(a);
  const Identity ib = identify(b);
  return ia.ok && ib.ok && ia.volume == ib.volume && ia.high == ib.high && ia.low == ib.low;
#else
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

void checkNotLink(const QString& fullPath) {
  if (isLink(fullPath)) throw Exception(QStringLiteral("Invalid path: \"%1\"").arg(fullPath));
}

// ---- The drive's folder tree ------------------------------------------------------

void ensureDir(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw Exception(QStringLiteral("Cannot create directory %1").arg(path));
}

void ensureKeep(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kKeep);
  checkNotLink(path);
  if (QFileInfo::exists(path)) return;
  // Made exclusively: a link planted meanwhile is not followed.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    checkNotLink(path);
    if (QFileInfo(path).isFile()) return;
    throw Exception(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
  }
}

void writeWhole(const QString& path, const QByteArray& bytes) {
  writeBeside(path, [&path, &bytes](QFileDevice& out) {
    if (out.write(bytes) != bytes.size()) cannotWrite(path, out.errorString());
  });
}

void writeWholeWith(const QString& path, const std::function<void(QFileDevice&)>& fill) {
  writeBeside(path, fill);
}

void syncToDisk(const QString& path) { file_tree::syncToDisk(path); }

QString isoLocal(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void writeFolderMeta(const QString& folder, const QDateTime& chosenDate, const QString& color) {
  const QByteArray text = "{\"folderColor\":" + compact(color) +
                          ",\"modifiedTime\":" + compact(isoLocal(chosenDate)) +
                          ",\"updatedAt\":" + compact(isoLocal(QDateTime::currentDateTime())) + "}";
  writeWhole(folder + QLatin1Char('/') + QLatin1String(kMeta), text);
}

void mergeRecordMeta(const QString& folder, const QString& patientName, const QString& disease,
                     const QString& updatedAt) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kMeta);
  checkNotLink(path);
  QJsonObject values;
  QStringList order;
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    const QByteArray text = existing.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
      values = doc.object();
      order = topLevelKeys(text);
    }
  }
  const std::pair<QString, QString> updates[] = {{QStringLiteral("patient_name"), patientName},
                                                 {QStringLiteral("disease"), disease},
                                                 {QStringLiteral("updated_at"), updatedAt}};
  for (const auto& [key, value] : updates) {
    values.insert(key, value);
    if (!order.contains(key)) order.append(key);
  }
  QByteArray out = "{";
  for (const QString& key : order) {
    if (!values.contains(key)) continue;
    if (out.size() > 1) out += ',';
    out += compact(key) + ':' + compact(values.value(key));
  }
  out += '}';
  writeWhole(path, out);
}

// ---- Copies ---------------------------------------------------------------------

namespace {

// The copy of `source` written beside `target`, not committed yet.
std::unique_ptr<AtomicFile> writeCopy(const QString& source, const QString& target,
                                      const CopyHooks& hooks, FinalLink link, qint64* written) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  ensureDir(QFileInfo(target).absolutePath());
  const auto fill = [&](QFileDevice& out) { *written = pump(in, out, source, target, hooks); };
  QString real = target;
  if (link == FinalLink::follow && isLink(target)) {
    // A place the user chose: the file the link leads to is the one replaced.
    const QFileInfo info(target);
    real = info.canonicalFilePath().isEmpty() ? info.symLinkTarget() : info.canonicalFilePath();
  }
  return writeNextTo(real, fill,
                     in.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The files of a tree copy, committed a batch at a time: a commit of each
// file on its own would wait for the disk once per file, a batch waits about
// once. Files not committed when the batch goes (a failure, a stop) are
// removed; their targets stay as they were.
class CopyBatch {
 public:
  static constexpr qint64 kMaxBytes = 256 * 1024 * 1024;
  static constexpr size_t kMaxFiles = 256;

  void add(std::unique_ptr<AtomicFile> file, qint64 bytes) {
    files_.push_back(std::move(file));
    bytes_ += bytes;
    if (bytes_ >= kMaxBytes || files_.size() >= kMaxFiles) commit();
  }
  // The files so far put in place, durably.
  void commit() {
    std::vector<AtomicFile*> files;
    files.reserve(files_.size());
    for (const auto& file : files_) files.push_back(file.get());
    QString target;
    QString error;
    const bool ok = files.empty() || AtomicFile::commitAll(files, &target, &error);
    files_.clear();
    bytes_ = 0;
    if (!ok) cannotWrite(target, error);
  }

 private:
  std::vector<std::unique_ptr<AtomicFile>> files_;
  qint64 bytes_ = 0;
};

}  // namespace

qint64 copyFile(const QString& source, const QString& target, const CopyHooks& hooks,
                FinalLink link) {
  qint64 written = 0;
  const std::unique_ptr<AtomicFile> out = writeCopy(source, target, hooks, link, &written);
  if (!out->commit()) cannotWrite(out->targetPath(), out->errorString());
  return written;
}

void copyTreeNow(const QString& source, const QString& target, const CopyHooks& hooks,
                 const TreeCopy& how) {
  // The whole listing first; links are not followed.
  QStringList folders;
  QStringList files;
  const OwnTemporaries own = OwnTemporaries::now();
  QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (isLinkInfo(entry)) continue;
    if (entry.isDir())
      folders.append(entry.filePath());
    else if (entry.isFile() && !own.contains(entry.filePath()))
      files.append(entry.filePath());
  }
  if (how.onListed) how.onListed(int(files.size()));
  ensureDir(target);
  const QDir from(source);
  const QDir to(target);
  // A target inside the source is not copied into itself.
  const QString inside = QFileInfo(target).canonicalFilePath() + QLatin1Char('/');
  const auto underTarget = [&inside](const QString& path) {
    return QFileInfo(path).canonicalFilePath().startsWith(inside);
  };
  if (how.emptyFolders) {
    for (const QString& folder : folders)
      if (!underTarget(folder)) ensureDir(to.filePath(from.relativeFilePath(folder)));
  }
  // Each file counts as done once written; the copy is done once the last
  // batch is in place.
  CopyBatch batch;
  int done = 0;
  for (const QString& file : files) {
    if (!underTarget(file)) {
      qint64 written = 0;
      batch.add(writeCopy(file, to.filePath(from.relativeFilePath(file)), hooks, FinalLink::refuse,
                          &written),
                written);
    }
    if (how.onFile) how.onFile(++done);
  }
  checkStop(hooks);
  batch.commit();
}

QCoro::Task<void> copyFileAsync(QString source, QString target, FinalLink link) {
  // (Named jobs, not lambdas inside the co_await expression: GCC 12
  // destroys a lambda's captures twice when the lambda is a temporary of a
  // co_await expression.)
  std::function<void()> job = [source, target, link] { copyFile(source, target, {}, link); };
  co_await onWorker(std::move(job));
}

void placeOwnFile(const QString& source, const QString& target) {
  ensureDir(QFileInfo(target).absolutePath());
  checkNotLink(target);
  {
    AtomicFile out(target);
    out.setNewFilePermissions(QFile::permissions(source) | QFileDevice::ReadOwner |
                              QFileDevice::WriteOwner);
    // Whatever stops the link on its way (the commit included) leaves the
    // target as it was, or whole: the copy then puts it in place again.
    if (out.linkFrom(source) && out.commit()) return;
  }
  // The copy reads by the path: what is no plain file of the app's is not
  // read through.
  const QFileInfo info(source);
  if (isLinkInfo(info) || !info.isFile())
    throw Exception(QStringLiteral("Cannot read %1: it is a link or not a file").arg(source));
  copyFile(source, target);
}

QCoro::Task<void> placeOwnFileAsync(QString source, QString target) {
  std::function<void()> job = [source, target] { placeOwnFile(source, target); };
  co_await onWorker(std::move(job));
}

QCoro::Task<void> copyFolderFiles(QString source, QString target) {
  std::function<void()> job = [source, target] {
    ensureDir(target);
    if (!QFileInfo(source).isDir()) return;
    TreeCopy how;
    how.emptyFolders = false;
    copyTreeNow(source, target, {}, how);
  };
  co_await onWorker(std::move(job));
}

QCoro::Task<void> copyTree(QString source, QString target) {
  std::function<void()> job = [source, target] {
    if (!QFileInfo(source).isDir() || isLink(source)) return;
    copyTreeNow(source, target);
  };
  co_await onWorker(std::move(job));
}

// ---- Deletes and sizes --------------------------------------------------------------

bool removeTreeNow(const QString& fullPath, QString* error) {
  return file_tree::removeTree(fullPath, error);
}

QStringList removeEntries(const QStringList& paths) {
  QStringList errors;
  for (const QString& path : paths) {
    QString error;
    if (!removeTreeNow(path, &error)) errors << error;
  }
  return errors;
}

QCoro::Task<double> treeSizeBytes(QString dir, QString* error, int* swept) {
  if (!QFileInfo(dir).isDir()) co_return 0.0;
  auto result = std::make_shared<SizeResult>();
  std::function<void()> job = [dir, result] {
    // What ended writers left goes first (wherever it is), then the rest.
    result->swept = AtomicFile::sweep();
    sumTree(dir, OwnTemporaries::now(), result.get());
  };
  co_await onWorker(std::move(job));
  if (error) *error = result->error;
  if (swept) *swept = result->swept;
  co_return result->bytes;
}

QCoro::Task<void> removeTree(QString fullPath) {
  std::function<void()> job = [fullPath] {
    QString error;
    if (!removeTreeNow(fullPath, &error)) throw Exception(error);
  };
  co_await onWorker(std::move(job));
}

// ---- Listings -----------------------------------------------------------------------

QList<FileEntry> scanFiles(const QString& dir) {
  QList<FileEntry> files;
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  files.reserve(entries.size());
  const OwnTemporaries own = OwnTemporaries::now();
  for (const QFileInfo& entry : entries) {
    if (isLinkInfo(entry) || !entry.isFile() || own.contains(entry.absoluteFilePath())) continue;
    FileEntry file;
    file.name = entry.fileName();
    const QDateTime modified = entry.lastModified();
    if (modified.isValid()) {
      file.modified = modified;
      file.size = entry.size();
      file.sortKey = modified.toMSecsSinceEpoch();
    }
    files.append(std::move(file));
  }
  return files;
}

QCoro::Task<QStringList> listDirs(QString dir) {
  auto result = std::make_shared<QStringList>();
  std::function<void()> job = [dir, result] { *result = scanDirs(dir); };
  co_await onWorker(std::move(job));
  co_return std::move(*result);
}

}  // namespace vexo::device_tree
