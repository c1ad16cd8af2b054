#pragma once

#include <QColor>
#include <QString>

namespace vexo::hex_to_color {

// The colour of a hexadecimal text: "#" and six digits, or the six digits
// alone, give an opaque colour; eight digits carry their own alpha first. The
// first "#" is dropped wherever it stands. A text that is not hexadecimal
// throws vexo::Exception; there is no fallback colour.
QColor fromHex(const QString& hexString);

}  // namespace vexo::hex_to_color
