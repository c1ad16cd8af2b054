/*
 * Checks relative, "/"-separated paths and single names before they reach the disk, and throws
 * Exception for anything else. segments is the core check that checked, checkedOrEmpty and
 * checkRecursiveTarget build on. resolveInside and isInside compare canonical paths through
 * within, so links on the way are judged by where they really lead.
 */
#include "services/storage/drive_path_guard.h"

#include <QDir>
#include <QFileInfo>

#include "services/storage/device_tree.h"
#include "utils/exception.h"

namespace vexo::drive_path {
namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

[[noreturn]] void refusePath(const QString& path) {
  throw Exception(QStringLiteral("Invalid path: \"%1\"").arg(path));
}

// "." and ".." would step out of place, and "\" and ":" are refused so that Windows cannot read
// them as a separator or a drive; "a\..\b" and "c:x" both fail here.
bool validSegment(const QString& segment) {
  return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..") &&
         !segment.contains(QLatin1Char('\\')) && !segment.contains(QLatin1Char(':'));
}

using device_tree::present;

QString realPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// The root plus "/" is used as the prefix so that "/srv/ab" is not taken as inside "/srv/a". An
// empty real path did not resolve and counts as outside.
bool within(const QString& realRoot, const QString& realPath) {
  if (realPath.isEmpty()) return false;
  if (realPath.compare(realRoot, kPathCase) == 0) return true;
  const QString prefix =
      realRoot.endsWith(QLatin1Char('/')) ? realRoot : realRoot + QLatin1Char('/');
  return realPath.startsWith(prefix, kPathCase);
}

}  // namespace

bool isAbsolute(const QString& path) {
  if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) return true;
  return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
         path.at(0).unicode() < 128;
}

QStringList segments(const QString& path) {
  if (path.isEmpty() || isAbsolute(path)) refusePath(path);
  // Doubled or trailing slashes give an empty piece that validSegment refuses: "a/" splits into
  // "a" and "".
  const QStringList parts = path.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (!validSegment(part)) refusePath(path);
  return parts;
}

QString checked(const QString& path) {
  segments(path);
  return path;
}

QString checkedOrEmpty(const QString& path) { return path.isEmpty() ? path : checked(path); }

QString checkedName(const QString& name) {
  if (!validSegment(name) || name.contains(QLatin1Char('/')))
    throw Exception(QStringLiteral("Invalid name: \"%1\"").arg(name));
  return name;
}

void checkRecursiveTarget(const QString& path, const QString& doctorId) {
  const QStringList parts = segments(path);
  // With doctorId "7", "7/scan" passes, while "7" alone or "8/scan" throws, so a recursive
  // operation never takes a whole doctor folder or another doctor's.
  if (doctorId.isEmpty() || parts.size() < 2 || parts.first() != doctorId) refusePath(path);
}

QString cleanRecordName(const QString& name) {
  QString cleaned = name.trimmed();
  cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return cleaned;
}

QString recordFolderId(qint64 doctorId, const QString& name) {
  return QString::number(doctorId) + QLatin1Char('/') + cleanRecordName(name);
}

QString resolveInside(const QString& root, const QString& relative, bool keepFinalLink) {
  checkedOrEmpty(relative);
  if (root.isEmpty()) refusePath(relative);
  const QString base = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  const QString joined = relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
  if (relative.isEmpty()) return joined;

  // Nothing inside a missing root can lead elsewhere.
  const QString realRoot = realPath(base);
  // A root that does not resolve returns the joined path unchecked.
  if (realRoot.isEmpty()) return joined;

  // The deepest part of the path that exists must stay inside the root,
  // with every link on the way resolved.
  QString probe = keepFinalLink ? QFileInfo(joined).path() : joined;
  while (probe.size() > base.size() && !present(probe)) probe = QFileInfo(probe).path();
  // The walk climbs while the probe is longer than base and absent, so it stops at the deepest
  // existing entry or at base. For "a/b/new.txt" with only "a" present, root/a is checked, and a
  // link "a" leading out is refused.
  if (!within(realRoot, realPath(probe))) refusePath(relative);
  return joined;
}

bool isInside(const QString& root, const QString& path) {
  const QString realRoot = realPath(root);
  if (realRoot.isEmpty()) return false;
  // A path that does not exist yet: judge its deepest existing ancestor.
  QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!present(probe)) {
    const QString parent = QFileInfo(probe).path();
    // A top entry is its own parent, so reaching it with nothing found gives false instead of
    // looping.
    if (parent == probe) return false;
    probe = parent;
  }
  return within(realRoot, realPath(probe));
}

}  // namespace vexo::drive_path
