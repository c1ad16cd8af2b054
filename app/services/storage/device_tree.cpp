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
#include <QtConcurrent/QtConcurrentRun>

#include "utils/exception.h"

namespace vexo::device_tree {
namespace {

constexpr qint64 kPiece = 1024 * 1024;

bool isLink(const QFileInfo& info) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 2, 0)
  return info.isSymLink() || info.isJunction();
#else
  return info.isSymLink();
#endif
}

// Writes `bytes` whole or not at all.
void writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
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

// Returns an error text, empty on success (worker threads do not throw).
QString copyFileChecked(const QString& source, const QString& target) {
  try {
    copyFile(source, target);
    return {};
  } catch (const Exception& e) {
    return e.message();
  }
}

QString copyFolderFilesOnWorker(const QString& source, const QString& target) {
  try {
    ensureDir(target);
    if (!QFileInfo(source).isDir()) return {};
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
      copyFile(info.absoluteFilePath(), to);
    }
    return {};
  } catch (const Exception& e) {
    return e.message();
  }
}

QString copyTreeOnWorker(const QString& source, const QString& target) {
  try {
    if (!QFileInfo(source).isDir() || isLink(QFileInfo(source))) return {};
    ensureDir(target);
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
      if (isLink(entry)) continue;
      const QString to = target + QLatin1Char('/') + entry.fileName();
      if (entry.isDir()) {
        const QString error = copyTreeOnWorker(entry.absoluteFilePath(), to);
        if (!error.isEmpty()) return error;
      } else if (entry.isFile()) {
        copyFile(entry.absoluteFilePath(), to);
      }
    }
    return {};
  } catch (const Exception& e) {
    return e.message();
  }
}

struct SizeResult {
  double bytes = 0;
  QString error;
};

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

SizeResult sumTreeOnWorker(const QString& dir) {
  SizeResult result;
  sumTree(dir, &result);
  return result;
}

}  // namespace

void ensureDir(const QString& path) {
  if (QFileInfo(path).isDir()) return;
  if (!QDir().mkpath(path)) throw Exception(QStringLiteral("Cannot create directory %1").arg(path));
}

void ensureKeep(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kKeep);
  if (QFileInfo::exists(path)) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
}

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

void copyFile(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
  QByteArray buffer;
  while (!in.atEnd()) {
    buffer = in.read(kPiece);
    if (buffer.isEmpty() && in.error() != QFileDevice::NoError) break;
    if (out.write(buffer) != buffer.size()) break;
  }
  if (in.error() != QFileDevice::NoError) {
    out.cancelWriting();
    throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
  }
  if (!out.commit())
    throw Exception(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
}

QCoro::Task<void> copyFileAsync(QString source, QString target) {
  const QString error = co_await QtConcurrent::run(copyFileChecked, source, target);
  if (!error.isEmpty()) throw Exception(error);
}

QCoro::Task<void> copyFolderFiles(QString source, QString target) {
  const QString error = co_await QtConcurrent::run(copyFolderFilesOnWorker, source, target);
  if (!error.isEmpty()) throw Exception(error);
}

QCoro::Task<void> copyTree(QString source, QString target) {
  const QString error = co_await QtConcurrent::run(copyTreeOnWorker, source, target);
  if (!error.isEmpty()) throw Exception(error);
}

QCoro::Task<double> treeSizeBytes(QString dir, QString* error) {
  if (!QFileInfo(dir).isDir()) co_return 0.0;
  // (A free function, not a capturing lambda: GCC 12 destroys a lambda's
  // captures twice when the lambda is a temporary of a co_await expression.)
  QFuture<SizeResult> running = QtConcurrent::run(sumTreeOnWorker, dir);
  const SizeResult result = co_await running;
  if (error) *error = result.error;
  co_return result.bytes;
}

}  // namespace vexo::device_tree
