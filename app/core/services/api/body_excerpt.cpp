#include "services/api/body_excerpt.h"

#include "utils/secret_mask.h"

namespace vexo {

QString bodyExcerpt(const QByteArray& body, qsizetype maxBytes) {
  // A peer may echo what it was sent (a key, a token): masked here, before
  // the excerpt goes into a failure that is logged and shown.
  if (body.size() <= maxBytes) return secrets::maskSecrets(QString::fromUtf8(body));
  qsizetype end = maxBytes;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (end > 0 && end > maxBytes - 4 && (uchar(body.at(end)) & 0xC0) == 0x80) --end;
  return secrets::maskSecrets(QString::fromUtf8(body.first(end))) +
         QStringLiteral(" \u2026 (%1 bytes in all)").arg(body.size());
}

}  // namespace vexo
