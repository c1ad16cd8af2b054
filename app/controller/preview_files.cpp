// Interface first: the preview's files land with the preview work.
#include "controller/preview_files.h"

#include "utils/exception.h"

namespace vexo::preview_files {

QCoro::Task<QString> localFile(const DriveProvider&, QString path) {
  throw Exception(QStringLiteral("File not found locally: ") + path);
  co_return QString();
}
QCoro::Task<std::optional<QString>> readTextArtifact(const DriveProvider&, QString) {
  co_return std::nullopt;
}
QString copiesFolder() { return QString(); }
void removeEarlierCopies() {}

}  // namespace vexo::preview_files
