/*
 * Reads file extensions and decides, by the extension alone, whether a file is of a kind the app
 * opens.
 */
#include "utils/file_kinds.h"

#include <QStringList>

namespace vexo::file_kinds {

QString extensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // "README" gives -1 and ".env" gives 0, so neither has an extension; "a.tar.GZ" gives ".gz".
  if (dot <= 0) return QString();
  return fileName.mid(dot).toLower();
}

QString bareExtensionOf(const QString& fileName) { return extensionOf(fileName).mid(1); }

bool isOpenableDocument(const QString& fileName) {
  static const QStringList kinds = {
      QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
      QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("pdf"),
      QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("txt"),  QStringLiteral("mp3"),
      QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("mp4"),
      QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("mkv"),  QStringLiteral("xls"),
      QStringLiteral("xlsx"), QStringLiteral("csv")};
  QString name = fileName;
  while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
  return kinds.contains(bareExtensionOf(name));
}

}  // namespace vexo::file_kinds
