/*
 * Turns file entries sent by a device into paths under a chosen destination, and throws for any
 * path that could write outside it or through a link inside it. relativePath checks each segment
 * and renames the patient folder with its id. localPath joins the result to the destination,
 * resolves links with drive_path::resolveInside, then asks linkOnTheWay about the folders on the
 * way. The remaining helpers name copies beside a file, tell local files apart and encode query
 * values.
 */
#include "wifi_sync/sync_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cmath>

#include "services/storage/drive_path_guard.h"
#include "utils/exception.h"
#include "utils/files/file_tree.h"

namespace vexo::sync_paths {
namespace {

[[noreturn]] void refuse(const QString& text) {
  throw Exception(QStringLiteral("Refused path: \"%1\"").arg(text));
}

bool isReservedDeviceName(const QString& segment) {
  // Windows reserves these names whatever follows the first dot.
  const QString base = segment.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
  static const QStringList fixed{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                 QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                 QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  if (fixed.contains(base)) return true;
  // Only four-character bases qualify: "COM1" is reserved, "COM10" is not.
  if (base.size() == 4 &&
      (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
    const QChar digit = base.at(3);
    // COM0/LPT0 are ordinary names; the superscript digits are reserved too.
    return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
           digit == QChar(0x00B2) || digit == QChar(0x00B3);
  }
  return false;
}

}  // namespace

quint32 stableFolderId(const QString& folderName) {
  quint32 hash = 2166136261u;
  for (const char byte : folderName.toUtf8()) {
    // Each byte is XORed in and then multiplied, wrapping modulo 2^32; an empty name returns the
    // starting value.
    hash ^= quint8(byte);
    hash *= 16777619u;
  }
  return hash;
}

QString patientIdText(const QJsonValue& patientId) {
  if (patientId.isUndefined() || patientId.isNull()) return {};
  if (patientId.isString()) return patientId.toString();
  if (patientId.isDouble()) {
    const double value = patientId.toDouble();
    // A whole number within the bound prints as an integer, so 42.0 gives "42"; a fraction or a
    // larger magnitude falls to 17 significant digits, so 1.5 gives "1.5".
    if (std::isfinite(value) && value == std::trunc(value) &&
        std::fabs(value) < 9.007199254740992e15)
      return QString::number(qint64(value));
    return QString::number(value, 'g', 17);
  }
  if (patientId.isBool())
    return patientId.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(patientId.toVariant().toByteArray());
}

bool isSafeSegment(const QString& segment) {
  if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
    return false;
  for (const QChar c : segment)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.unicode() < 0x20)
      return false;
  // Windows drops a trailing dot or space, so "a." and "a" would name one file there.
  if (segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' '))) return false;
  return !isReservedDeviceName(segment);
}

QString relativePath(const QJsonObject& file, bool preserveRemotePath) {
  const QString remote = file.value(QLatin1String("path")).toString();
  const QStringList segments = remote.split(QLatin1Char('/'));
  QStringList out;
  // An empty path splits into one empty segment, which the final check refuses.
  if (preserveRemotePath || segments.size() < 2) {
    out = segments;
  } else {
    QString id = patientIdText(file.value(QLatin1String("patientId")));
    // Only an absent or null id falls back to the hash of segment 1: "a/Jane/x" with no id becomes
    // "Jane-<hash>/x".
    if (id.isEmpty() && (file.value(QLatin1String("patientId")).isNull() ||
                         file.value(QLatin1String("patientId")).isUndefined()))
      id = QString::number(stableFolderId(segments.at(1)));
    // The device's own segments are judged as sent, and again once joined.
    for (const QString& segment : segments.mid(1))
      if (!isSafeSegment(segment)) refuse(remote);
    out << segments.at(1) + QLatin1Char('-') + id;
    out << segments.mid(2);
  }
  // The joined segment is checked again because the id comes from the device: an id "1/.." makes
  // "Jane-1/..", which is refused for its '/'.
  for (const QString& segment : out)
    if (!isSafeSegment(segment)) refuse(remote);
  return out.join(QLatin1Char('/'));
}

QString localPath(const QString& destDir, const QJsonObject& file, bool preserveRemotePath) {
  const QString relative = relativePath(file, preserveRemotePath);
  if (destDir.isEmpty()) refuse(relative);
  const QString base = QDir::cleanPath(QFileInfo(destDir).absoluteFilePath());
  const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
  // The trailing '/' keeps a sibling such as "/dest-old" from passing for "/dest"; base ends in
  // '/' only when it is the root.
  if (!joined.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
    refuse(relative);
  QString resolved;
  try {
    // Links already inside the destination must not lead out of it either.
    resolved = drive_path::resolveInside(base, relative);
  } catch (const Exception&) {
    // Any failure to resolve inside the destination becomes the same refusal, quoting the relative
    // path.
    refuse(relative);
  }
  // Nor may they lead from one place inside it to another.
  if (!linkOnTheWay(base, resolved).isEmpty()) refuse(relative);
  return resolved;
}

QString linkOnTheWay(const QString& destDir, const QString& localPath) {
  const QString base = QDir::cleanPath(QFileInfo(destDir).absoluteFilePath());
  const QString path = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  // A path outside destDir is not judged here and reports no link.
  if (!path.startsWith(prefix)) return {};
  const QStringList folders = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString at = base;
  // The folders only: the file itself is replaced, never written through.
  for (qsizetype i = 0; i + 1 < folders.size(); ++i) {
    at += QLatin1Char('/') + folders.at(i);
    const QFileInfo info(at);
    if (file_tree::isLink(info)) return at;
    if (!info.exists()) break;  // nothing below a missing folder exists yet
  }
  return {};
}

QString besidePath(const QString& localPath, int n) {
  const QFileInfo info(localPath);
  const QString mark =
      n <= 1 ? QStringLiteral(" (phone copy)") : QStringLiteral(" (phone copy %1)").arg(n);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last dot counts: copy 2 of "x.tar.gz" is "x.tar (phone copy 2).gz", and an n of 0 or
  // 1 gives the unnumbered mark.
  const QString beside = dot > 0 ? name.left(dot) + mark + name.mid(dot) : name + mark;
  return info.dir().filePath(beside);
}

QString localFileKey(const QString& localPath) {
  const QString clean = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
  // The deepest folder that exists, by its real path, and the rest as named.
  QString existing = QFileInfo(clean).path();
  QString rest = QFileInfo(clean).fileName();
  // Missing folders are peeled off into rest: for "/d/new/sub/f" with only "/d" existing, existing
  // ends as "/d" and rest as "new/sub/f".
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).path();
    // At the root, path() returns the path itself, so the walk ends there.
    if (parent == existing) break;
    rest = QFileInfo(existing).fileName() + QLatin1Char('/') + rest;
    existing = parent;
  }
  const QString real = QFileInfo(existing).canonicalFilePath();
  // canonicalFilePath is empty when the folder cannot be resolved, and the unresolved path is used
  // then.
  const QString key = QDir::cleanPath((real.isEmpty() ? existing : real) + QLatin1Char('/') + rest);
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
  return key.toCaseFolded();
#else
  return key;
#endif
}

QByteArray formEncode(const QString& value) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const char ch : value.toUtf8()) {
    const auto byte = quint8(ch);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += char(byte);
    } else if (byte == ' ') {
      out += '+';
    } else {
      // Any other byte becomes '%' and two uppercase hex digits, high nibble first: "é" (UTF-8 C3
      // A9) gives "%C3%A9".
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace vexo::sync_paths
