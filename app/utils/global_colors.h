#pragma once

#include <QColor>
#include <QStringList>

// The application's named colours and the palette offered for folders.
namespace vexo::global_colors {

inline const QColor richBlack{0x02, 0x38, 0x3F};
inline const QColor richBlack1{0x01, 0x36, 0x3C};
inline const QColor richBlack2{0x01, 0x37, 0x3D};
inline const QColor black{0x3D, 0x5A, 0x80};
inline const QColor brightGray{0xEE, 0xF0, 0xF1};
inline const QColor spanishGray{0x96, 0x96, 0x96};
inline const QColor philippineGray{0x92, 0x92, 0x92};
inline const QColor crystal{0xAA, 0xDA, 0xDA};

// The 24 folder colours, "#" and six lower-case hexadecimal digits, in the
// order the folder dialog offers them.
const QStringList& folderColor();

}  // namespace vexo::global_colors
