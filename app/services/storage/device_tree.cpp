/*
 * Keeps the drive's local folder tree: it ensures folders and ".keep" markers, writes files whole,
 * merges JSON descriptions while keeping their key order, and copies, sizes, lists and removes
 * trees. Blocking work is wrapped in a std::function and passed to onWorker, which runs it through
 * runJob on a QtConcurrent thread. runJob turns an exception into error text, and onWorker throws
 * that text again as Exception on the caller's thread. Writes go through writeBeside, or through a
 * QSaveFile when a link at the target may be followed. Walkers skip every entry drive_path::isLink
 * reports, and the test hook shared by all jobs is guarded by hookMutex.
 */
#include "services/storage/device_tree.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <memory>
#include <mutex>

#ifdef Q_OS_UNIX
#include <cstdio>
#endif

#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"

namespace vexo::device_tree {
namespace {

// Read size of copyFile: a file is copied at most 1 MiB per read.
constexpr qint64 kPiece = 1024 * 1024;

bool isLink(const QFileInfo& info) { return drive_path::isLink(info.filePath()); }

// Guards the hook below, which setWorkerHook writes and each job reads from its own worker thread.
std::mutex hookMutex;
std::function<void()>& workerHook() {
  static std::function<void()> hook;
  return hook;
}

// Runs on the worker: the error text, empty on success (a worker does not
// throw across threads).
QString runJob(const std::function<void()>& job) {
  // Copied under the lock and called outside it, so a test replacing the hook meanwhile never
  // races with a running call.
  std::function<void()> hook;
  {
    const std::lock_guard<std::mutex> lock(hookMutex);
    hook = workerHook();
  }
  try {
    if (hook) hook();
    job();
    return {};
  } catch (const Exception& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// Every write failure goes through here with the target path and the reason.
[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
  throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

// Writes a new file beside `target` with `fill`, then renames it over the
// target. The temporary file is made exclusively and the rename replaces
// the directory entry itself, so nothing is ever written through a link.
void writeBeside(const QString& target, const std::function<void(QFileDevice&)>& fill) {
  // Refused before anything is made, so a link at the target never gets a temporary file beside
  // it.
  drive_path::checkNotLink(target);
  const QFileInfo info(target);
  // QTemporaryFile replaces XXXXXX with unique characters and creates the file new, in the
  // target's own folder, so the rename stays within one file system.
  QTemporaryFile temp(info.path() + QStringLiteral("/.") + info.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!temp.open()) cannotWrite(target, temp.errorString());
  fill(temp);
  if (!temp.flush()) cannotWrite(target, temp.errorString());
  // A replaced file keeps its permissions; a new one gets the usual ones.
  const QFileDevice::Permissions permissions =
      info.exists() ? info.permissions()
                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  temp.setPermissions(permissions);
  temp.close();
#ifdef Q_OS_UNIX
  // POSIX rename replaces an existing target in one step.
  if (::rename(QFile::encodeName(temp.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0)
    cannotWrite(target, qt_error_string(errno));
#else
  // QFile::rename does not overwrite an existing file, so the target is removed first; between the
  // two steps the target is absent.
  QFile::remove(target);
  if (!QFile::rename(temp.fileName(), target)) cannotWrite(target, QStringLiteral("rename failed"));
#endif
  // Reached only after a successful rename; on any earlier throw the temporary file is deleted
  // along with the QTemporaryFile.
  temp.setAutoRemove(false);
}

// The compact JSON text of one value.
QByteArray compact(const QJsonValue& value) {
  // QJsonDocument serializes only arrays and objects, so the value is wrapped and the brackets are
  // cut off: the string abc gives ["abc"], and mid(1, size - 2) leaves "abc" with its quotes.
  QJsonArray wrapper;
  wrapper.append(value);
  const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
  return text.mid(1, text.size() - 2);
}

// The keys of a JSON object's text at its top level, in written order.
QStringList topLevelKeys(const QByteArray& text) {
  QStringList keys;
  // The raw text is scanned because a QJsonObject gives its keys sorted. depth counts braces and
  // brackets outside strings, and a string at depth 1 right after the opening brace or a comma is
  // a key: {"b":1,"a":{"c":2}} gives b, a, and c is skipped at depth 2.
  int depth = 0;
  bool expectKey = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text.at(i);
    if (c == '"') {
      // A string: find its end, honouring escapes.
      qsizetype end = i + 1;
      while (end < text.size() && text.at(end) != '"') end += text.at(end) == '\\' ? 2 : 1;
      if (depth == 1 && expectKey) {
        // The key's text, quotes included, is parsed as JSON so its escapes come out decoded.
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
  // A key written twice is kept once, at its first place.
  keys.removeDuplicates();
  return keys;
}

// Every file below `source` copied to the same place below `target`.
void copyFolderFilesNow(const QString& source, const QString& target) {
  // The top target is made even when the source is missing or not a folder; folders below it are
  // made only when a file lands in them.
  ensureDir(target);
  if (!QFileInfo(source).isDir()) return;
  const QDir base(source);
  QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (isLink(info) || !info.isFile()) continue;
    // (The iterator does not descend into linked directories.)
    const QString relative = base.relativeFilePath(info.absoluteFilePath());
    const QString to = target + QLatin1Char('/') + relative;
    ensureDir(QFileInfo(to).path());
    // Uses the default FinalLink::refuse, so a link at the destination is refused.
    copyFile(info.absoluteFilePath(), to);
  }
}

void copyTreeNow(const QString& source, const QString& target) {
  // A source that is a link to a folder is not copied, and the target is not made.
  if (!QFileInfo(source).isDir() || isLink(QFileInfo(source))) return;
  ensureDir(target);
  const QFileInfoList entries = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // Links are skipped, and so are entries that are neither folder nor file.
    if (isLink(entry)) continue;
    const QString to = target + QLatin1Char('/') + entry.fileName();
    if (entry.isDir())
      copyTreeNow(entry.absoluteFilePath(), to);
    else if (entry.isFile())
      copyFile(entry.absoluteFilePath(), to);
  }
}

// Shared between the worker job and the coroutine through a shared_ptr, so it lives as long as
// either side holds it.
struct SizeResult {
  double bytes = 0;
  QString error;
};

// Recursive; a folder that cannot be listed yields an empty listing and adds nothing.
void sumTree(const QString& dir, SizeResult* result) {
  const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (isLink(entry)) continue;
    if (entry.isDir())
      sumTree(entry.absoluteFilePath(), result);
    else if (entry.isFile())
      result->bytes += double(entry.size());
  }
}

QStringList scanDirs(const QString& dir) {
  ensureDir(dir);
  QStringList names;
  const QFileInfoList entries = QDir(dir).entryInfoList(
      QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries)
    if (!isLink(entry)) names.append(entry.fileName());
  return names;
}

}  // namespace

// mkpath also succeeds for an existing folder, so a failure means the path could not be made, for
// example because a file stands there.
void ensureDir(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw Exception(QStringLiteral("Cannot create directory %1").arg(path));
}

void ensureKeep(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kKeep);
  drive_path::checkNotLink(path);
  // An existing entry that is not a link counts as present, whatever its kind.
  if (QFileInfo::exists(path)) return;
  // Made exclusively: a link planted meanwhile is not followed.
  QFile file(path);
  // NewOnly fails when the entry appeared after the check; a plain file made there in between is
  // then accepted.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    drive_path::checkNotLink(path);
    if (QFileInfo(path).isFile()) return;
    throw Exception(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
  }
}

void writeWhole(const QString& path, const QByteArray& bytes) {
  writeBeside(path, [&path, &bytes](QFileDevice& out) {
    if (out.write(bytes) != bytes.size()) cannotWrite(path, out.errorString());
  });
}

QString isoLocal(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void writeFolderMeta(const QString& folder, const QDateTime& chosenDate, const QString& color) {
  // Built by hand rather than through QJsonObject so the three keys keep this order; compact
  // quotes and escapes each value.
  const QByteArray text = "{\"folderColor\":" + compact(color) +
                          ",\"modifiedTime\":" + compact(isoLocal(chosenDate)) +
                          ",\"updatedAt\":" + compact(isoLocal(QDateTime::currentDateTime())) + "}";
  writeWhole(folder + QLatin1Char('/') + QLatin1String(kMeta), text);
}

void mergeRecordMeta(const QString& folder, const QString& patientName, const QString& disease,
                     const QString& updatedAt) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kMeta);
  drive_path::checkNotLink(path);
  QJsonObject values;
  QStringList order;
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    const QByteArray text = existing.readAll();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Text that is not valid JSON or not an object leaves both values and order empty, so only the
    // three keys below are written.
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
      values = doc.object();
      order = topLevelKeys(text);
    }
  }
  const std::pair<QString, QString> updates[] = {{QStringLiteral("patient_name"), patientName},
                                                 {QStringLiteral("disease"), disease},
                                                 {QStringLiteral("updated_at"), updatedAt}};
  for (const auto& [key, value] : updates) {
    // insert replaces an existing value in place, and a new key goes to the end: existing keys id,
    // disease become id, disease, patient_name, updated_at.
    values.insert(key, value);
    if (!order.contains(key)) order.append(key);
  }
  QByteArray out = "{";
  for (const QString& key : order) {
    if (!values.contains(key)) continue;
    // A size above 1 means something already follows the opening brace, so a comma is needed
    // first.
    if (out.size() > 1) out += ',';
    out += compact(key) + ':' + compact(values.value(key));
  }
  out += '}';
  writeWhole(path, out);
}

void copyFile(const QString& source, const QString& target, FinalLink link) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  // One pump serves both ways, so both read the source the same way and give the same errors.
  const auto pump = [&in, &source, &target](QFileDevice& out) {
    while (!in.atEnd()) {
      const QByteArray buffer = in.read(kPiece);
      // An empty read counts as a failure only when the file reports an error.
      if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
      if (out.write(buffer) != buffer.size()) cannotWrite(target, out.errorString());
    }
    if (in.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  };
  if (link == FinalLink::refuse) {
    writeBeside(target, pump);
    return;
  }
  // With follow, checkNotLink is not called and QSaveFile commits its own temporary file over the
  // target.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) cannotWrite(target, out.errorString());
  try {
    pump(out);
  } catch (...) {
    // Discards the partial file before the exception leaves.
    out.cancelWriting();
    throw;
  }
  if (!out.commit()) cannotWrite(target, out.errorString());
}

QCoro::Task<void> onWorker(std::function<void()> job) {
  // QtConcurrent::run takes the job into the task; the future carries runJob's error text.
  QFuture<QString> running = QtConcurrent::run(runJob, std::move(job));
  const QString error = co_await running;
  if (!error.isEmpty()) throw Exception(error);
}

void setWorkerHook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> lock(hookMutex);
  workerHook() = std::move(hook);
}

QCoro::Task<void> copyFileAsync(QString source, QString target, FinalLink link) {
  // (Named jobs, not lambdas inside the co_await expression: GCC 12
  // destroys a lambda's captures twice when the lambda is a temporary of a
  // co_await expression.)
  std::function<void()> job = [source, target, link] { copyFile(source, target, link); };
  co_await onWorker(std::move(job));
}

QCoro::Task<void> copyFolderFiles(QString source, QString target) {
  std::function<void()> job = [source, target] { copyFolderFilesNow(source, target); };
  co_await onWorker(std::move(job));
}

QCoro::Task<void> copyTree(QString source, QString target) {
  std::function<void()> job = [source, target] { copyTreeNow(source, target); };
  co_await onWorker(std::move(job));
}

// A missing dir, or one that is not a folder, gives 0 without starting a job and leaves error
// untouched.
QCoro::Task<double> treeSizeBytes(QString dir, QString* error) {
  if (!QFileInfo(dir).isDir()) co_return 0.0;
  auto result = std::make_shared<SizeResult>();
  std::function<void()> job = [dir, result] { sumTree(dir, result.get()); };
  co_await onWorker(std::move(job));
  // Written only when the caller passed a pointer.
  if (error) *error = result->error;
  co_return result->bytes;
}

QCoro::Task<void> removeTree(QString fullPath) {
  std::function<void()> job = [fullPath] {
    QString error;
    if (!drive_path::removeTree(fullPath, &error)) throw Exception(error);
  };
  co_await onWorker(std::move(job));
}

QList<FileEntry> scanFiles(const QString& dir) {
  ensureDir(dir);
  QList<FileEntry> files;
  const QFileInfoList entries =
      QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  files.reserve(entries.size());
  for (const QFileInfo& entry : entries) {
    // Skips links and anything that is not a plain file.
    if (isLink(entry) || !entry.isFile()) continue;
    FileEntry file;
    file.name = entry.fileName();
    const QDateTime modified = entry.lastModified();
    // An invalid time means the status could not be read: modified and size stay empty and sortKey
    // stays 0.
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
  // The list is filled on the worker through the shared pointer and moved out after the await.
  std::function<void()> job = [dir, result] { *result = scanDirs(dir); };
  co_await onWorker(std::move(job));
  co_return std::move(*result);
}

}  // namespace vexo::device_tree
