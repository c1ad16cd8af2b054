// Interface first: the readers land with the document work.
#include "services/documents/docx_text.h"

namespace vexo::docx_text {

QString parseDocxText(const QString&) {
  return QStringLiteral("Failed to parse Word document: not available yet");
}
QCoro::Task<QString> parseDocxTextInBackground(QString path) { co_return parseDocxText(path); }
QString readTxtText(const QString&) {
  return QStringLiteral("Failed to read text file: not available yet");
}
QCoro::Task<QString> readTxtTextInBackground(QString path) { co_return readTxtText(path); }

}  // namespace vexo::docx_text
