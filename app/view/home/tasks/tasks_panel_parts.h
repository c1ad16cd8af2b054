#pragma once

#include <QColor>

#include "view/home/offline/offline_icons.h"

class QFont;
class QLabel;
class QToolButton;
class QWidget;

// The dark background-tasks panel's shared colours and small parts.
namespace vexo::tasks_panel_parts {

inline const QColor kText{0xF9, 0xFA, 0xFB};
inline const QColor kMutedText{0x9C, 0xA3, 0xAF};
inline const QColor kIndigo{0x63, 0x66, 0xF1};
inline const QColor kGreen{0x10, 0xB9, 0x81};
inline const QColor kRed{0xEF, 0x44, 0x44};

// A plain-text label in `f` and `color` on a transparent background.
QLabel* text(const QString& value, const QFont& f, const QColor& color, QWidget* parent);
// A flat button showing `icon` at `size`, lit faintly under the pointer.
QToolButton* glyphButton(OfflineIcon icon, const QColor& color, int size, QWidget* parent);

}  // namespace vexo::tasks_panel_parts
