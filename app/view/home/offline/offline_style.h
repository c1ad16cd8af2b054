#pragma once

#include <QColor>
#include <QFont>

// The look shared by the offline pages, their cards and the tasks panels.
namespace vexo::offline_style {

// The application's text face at `pixelSize` and a weight from 100 to 900.
QFont textFont(qreal pixelSize, int weight = 400);

// `color` at `opacity` (0 to 1).
QColor withAlpha(const QColor& color, qreal opacity);

inline const QColor kPageBackground{0xF8, 0xFA, 0xFC};
inline const QColor kCard{0xFF, 0xFF, 0xFF};
inline const QColor kBorder{0xE2, 0xE8, 0xF0};
inline const QColor kTitle{0x0F, 0x17, 0x2A};
inline const QColor kBody{0x33, 0x41, 0x55};
inline const QColor kMuted{0x64, 0x74, 0x8B};
inline const QColor kFaint{0x94, 0xA3, 0xB8};
inline const QColor kPrimary{0x02, 0x38, 0x3F};  // the application's rich black
inline const QColor kIndigo{0x63, 0x66, 0xF1};
inline const QColor kLightIndigo{0xEE, 0xF2, 0xFF};
inline const QColor kAmber{0xF5, 0x9E, 0x0B};
inline const QColor kGreen{0x10, 0xB9, 0x81};
inline const QColor kRed{0xEF, 0x44, 0x44};
inline const QColor kGrey{0x9C, 0xA3, 0xAF};
inline const QColor kNavy{0x1E, 0x29, 0x3B};

}  // namespace vexo::offline_style
