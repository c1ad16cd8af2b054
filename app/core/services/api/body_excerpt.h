#pragma once

#include <QByteArray>
#include <QString>

namespace vexo {

// A reply body as it may go into a message or the log: its first
// `maxBytes` bytes as UTF-8 (a character cut in half left out) with every
// secret in them masked (secrets::maskSecrets), followed by
// " … (<n> bytes in all)" when there was more. A peer's body can be any
// size; a message stays short.
inline constexpr qsizetype kBodyExcerptBytes = 4096;
QString bodyExcerpt(const QByteArray& body, qsizetype maxBytes = kBodyExcerptBytes);

}  // namespace vexo
