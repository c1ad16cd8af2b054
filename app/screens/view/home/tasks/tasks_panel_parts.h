#pragma once

#include <QColor>

#include "controls/look/icons.h"
#include "controls/look/palette.h"

class QFont;
class QLabel;
class QToolButton;
class QWidget;

// The dark background-tasks panel's shared colours and small parts.
namespace vexo::tasks_panel_parts {

inline const QColor& kText = palette::gray50;
inline const QColor& kMutedText = palette::gray400;
inline const QColor& kIndigo = palette::indigo500;
inline const QColor& kGreen = palette::emerald500;
inline const QColor& kRed = palette::red500;

// A plain-text label in `f` and `color` on a transparent background.
QLabel* text(const QString& value, const QFont& f, const QColor& color, QWidget* parent);
// A flat button showing `icon` at `size`, lit faintly under the pointer.
QToolButton* glyphButton(Icon icon, const QColor& color, int size, QWidget* parent);

}  // namespace vexo::tasks_panel_parts
