/*
 * Helps settle name clashes in uploads: numberedName and freeName pick a numbered name, while
 * sameFiles and md5Base64 read files on a worker through onWorker. Each job hands its result back
 * through a shared value that the coroutine reads once the job is done.
 */
#include "services/storage/upload_clash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "utils/on_worker.h"

namespace vexo::upload_clash {

namespace {

// Files are hashed one mebibyte at a time, so memory use stays bounded whatever the file's size.
constexpr qint64 kPiece = 1024 * 1024;

// The digest of a file read a piece at a time; empty when it cannot be read.
QByteArray digestOf(const QString& path, QCryptographicHash::Algorithm algorithm) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(algorithm);
  while (!file.atEnd()) {
    const QByteArray piece = file.read(kPiece);
    // A read error gives an empty digest, which callers treat as an unreadable file; an empty but
    // readable file still gives a full-length digest.
    if (piece.isEmpty() && file.error() != QFileDevice::NoError) return {};
    hash.addData(piece);
  }
  return hash.result();
}

}  // namespace

QString numberedName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString suffix = QStringLiteral(" (%1)").arg(n);
  // dot is -1 without a dot and 0 for a leading one, so "README" and ".env" take the suffix at the
  // end; "a.tar.gz" numbered 2 gives "a.tar (2).gz".
  if (dot <= 0) return name + suffix;
  return name.left(dot) + suffix + name.mid(dot);
}

QString freeName(const QString& name, const std::function<bool(const QString&)>& taken) {
  // Numbering starts at 2 and returns the first candidate that taken refuses.
  for (int n = 2;; ++n) {
    const QString candidate = numberedName(name, n);
    if (!taken(candidate)) return candidate;
  }
}

QCoro::Task<bool> sameFiles(QString first, QString second) {
  // The worker writes the shared value and the coroutine reads it after co_await.
  auto same = std::make_shared<bool>(false);
  std::function<void()> job = [first, second, same] {
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (!a.isFile() || !b.isFile() || a.size() != b.size()) return;
    const QByteArray left = digestOf(first, QCryptographicHash::Sha256);
    const QByteArray right = digestOf(second, QCryptographicHash::Sha256);
    *same = !left.isEmpty() && left == right;
  };
  co_await onWorker(std::move(job));
  co_return *same;
}

QCoro::Task<QString> md5Base64(QString path) {
  auto digest = std::make_shared<QString>();
  std::function<void()> job = [path, digest] {
    const QByteArray bytes = digestOf(path, QCryptographicHash::Md5);
    if (!bytes.isEmpty()) *digest = QString::fromLatin1(bytes.toBase64());
  };
  co_await onWorker(std::move(job));
  co_return *digest;
}

}  // namespace vexo::upload_clash
