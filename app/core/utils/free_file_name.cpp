/*
 * Finds a free path by trying the name itself, then numbered variants built by numberedName, until
 * nothing exists at the path. numberedName uses extensionStart to decide where " (n)" goes.
 */
#include "utils/free_file_name.h"

#include <QFileInfo>

namespace vexo::free_file_name {
namespace {

// Where the extension starts, or the name's length when it has none.
qsizetype extensionStart(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return name.size();
  const QString stem = name.left(dot);
  // With "a.tar.gz" the dot is at 5 and the stem "a.tar" is longer than 4, so the split is at 1.
  // With ".tar.gz" the stem is exactly ".tar", so only ".gz" counts as the extension.
  if (stem.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive) && stem.size() > 4) return dot - 4;
  return dot;
}

bool taken(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links, so a dangling link would not count as taken without the isSymLink
  // test.
  return info.exists() || info.isSymLink();
}

}  // namespace

QString numberedName(const QString& name, int n) {
  const qsizetype at = extensionStart(name);
  return name.left(at) + QStringLiteral(" (%1)").arg(n) + name.mid(at);
}

QString freePath(const QString& folder, const QString& name) {
  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  QString path = base + name;
  for (int n = 1; taken(path); ++n) path = base + numberedName(name, n);
  return path;
}

}  // namespace vexo::free_file_name
