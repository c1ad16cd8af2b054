/*
 * Turns a hex text into a QColor. It adds an opaque alpha to six- or seven-character texts, checks
 * the digits, and reads the value as AARRGGBB.
 */
#include "utils/hex_to_color.h"

#include "utils/exception.h"

namespace vexo::hex_to_color {

QColor fromHex(const QString& hexString) {
  QString buffer;
  // The length is measured before the "#" is removed, so "#abcdef" (7) and "abcdef" (6) both
  // become "ffabcdef".
  if (hexString.size() == 6 || hexString.size() == 7) buffer += QStringLiteral("ff");
  QString digits = hexString;
  const qsizetype hash = digits.indexOf(QLatin1Char('#'));
  if (hash >= 0) digits.remove(hash, 1);
  buffer += digits;

  // Read as a hexadecimal integer: digits only, at most 64 bits.
  bool valid = !buffer.isEmpty() && buffer.size() <= 16;
  for (const QChar c : buffer) {
    if (!valid) break;
    valid = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
  }
  if (!valid) throw Exception(QStringLiteral("Invalid radix-16 number: ") + buffer);
  const quint64 value = buffer.toULongLong(nullptr, 16);
  const auto channel = [value](int shift) { return int((value >> shift) & 0xFF); };
  // "ff336699" gives red 0x33, green 0x66, blue 0x99 and alpha 0xff.
  return QColor(channel(16), channel(8), channel(0), channel(24));
}

}  // namespace vexo::hex_to_color
