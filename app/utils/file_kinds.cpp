/*
 * Derives a file name's extension from its last dot, with or without the dot.
 */
#include "utils/file_kinds.h"

namespace vexo::file_kinds {

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot at index 0 is a leading dot: ".env" gives nothing, and "a.tar.GZ" gives ".gz".
  if (dot <= 0) return QString();
  return fileName.mid(dot).toLower();
}

QString bareExtensionOf(const QString& fileName) { return extensionOf(fileName).mid(1); }

}  // namespace vexo::file_kinds
